#pragma once
// Threads the plan searches share their trial runs with. The process decides
// how many (the desktop host: every core; the command line and the
// WebAssembly module: one), and a search answers the same whatever the number.

#include <cstddef>
#include <functional>
#include <memory>

namespace kestrova {

// Threads a search may use, the caller's own included; at least 1. WebAssembly
// builds have no threads and keep 1.
void set_search_threads(unsigned threads);
unsigned search_threads();

class TaskPool {
public:
  // `threads` in all, the caller's included: threads − 1 are started.
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  unsigned size() const { return size_; }

  // Runs task(i, seat) for every i in [0, count) and returns when all have
  // run; `seat` (below size()) names the thread running it, 0 the caller's.
  // The first exception a task throws is thrown here once all have stopped.
  void run(std::size_t count, const std::function<void(std::size_t, unsigned)>& task);

private:
  struct Crew;
  unsigned size_ = 1;
  std::unique_ptr<Crew> crew_;
};

} // namespace kestrova

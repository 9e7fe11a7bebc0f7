#include "task_pool.h"

#include <algorithm>
#include <atomic>

#ifndef __wasi__
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace kestrova {
namespace {

std::atomic<unsigned> g_search_threads{1};

} // namespace

void set_search_threads(unsigned threads) {
#ifdef __wasi__
  (void)threads;
#else
  g_search_threads = std::max(threads, 1U);
#endif
}

unsigned search_threads() { return g_search_threads; }

#ifdef __wasi__

struct TaskPool::Crew {};

TaskPool::TaskPool(unsigned) {}

TaskPool::~TaskPool() = default;

void TaskPool::run(std::size_t count, const std::function<void(std::size_t, unsigned)>& task) {
  for (std::size_t i = 0; i < count; ++i) task(i, 0);
}

#else

// Searches hand out batches a few hundred microseconds apart, about as long
// as a sleeping thread takes to wake: a thread waiting for a batch, or the
// caller for the batch's end, first watches for a while before it sleeps.
constexpr std::chrono::microseconds kWatch{200};

// Watches `done` for up to kWatch; whether it came true.
template <class Done>
bool watched(Done done) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  do {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// A batch is handed out by one shared index; the caller works too and
// returns only when every thread has left the batch, so a late thread can
// never take a task of the next one. The counters are atomic so that
// watching needs no lock; whoever changes one that a thread may sleep on
// holds the mutex while it calls, so no call is missed.
struct TaskPool::Crew {
  std::mutex mutex;
  std::condition_variable wake, left;
  const std::function<void(std::size_t, unsigned)>* task = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> batch{0};
  std::atomic<unsigned> busy{0};
  std::atomic<bool> stopping{false};
  std::exception_ptr failure;
  std::vector<std::thread> threads;

  void work(unsigned seat) {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        (*task)(i, seat);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  }

  void serve(unsigned seat) {
    std::uint64_t seen = 0;
    for (;;) {
      const auto called = [&] { return stopping || batch != seen; };
      if (!watched(called)) {
        std::unique_lock lock(mutex);
        wake.wait(lock, called);
      }
      if (stopping) return;
      // The batch's task and count were set before its number.
      seen = batch;
      work(seat);
      if (--busy == 0) {
        // Taken so that the caller cannot miss the call between its last
        // look and its sleep.
        const std::lock_guard lock(mutex);
        left.notify_one();
      }
    }
  }
};

TaskPool::TaskPool(unsigned threads) : size_(std::max(threads, 1U)) {
  if (size_ == 1) return;
  crew_ = std::make_unique<Crew>();
  for (unsigned seat = 1; seat < size_; ++seat)
    crew_->threads.emplace_back([crew = crew_.get(), seat] { crew->serve(seat); });
}

TaskPool::~TaskPool() {
  if (!crew_) return;
  {
    const std::lock_guard lock(crew_->mutex);
    crew_->stopping = true;
  }
  crew_->wake.notify_all();
  for (std::thread& t : crew_->threads) t.join();
}

void TaskPool::run(std::size_t count, const std::function<void(std::size_t, unsigned)>& task) {
  if (!crew_ || count < 2) {
    for (std::size_t i = 0; i < count; ++i) task(i, 0);
    return;
  }
  Crew& crew = *crew_;
  {
    const std::lock_guard lock(crew.mutex);
    crew.task = &task;
    crew.count = count;
    crew.next = 0;
    crew.busy = static_cast<unsigned>(crew.threads.size());
    ++crew.batch;
  }
  crew.wake.notify_all();
  crew.work(0);
  std::exception_ptr failure;
  {
    const auto all_left = [&] { return crew.busy == 0; };
    watched(all_left);
    std::unique_lock lock(crew.mutex);
    crew.left.wait(lock, all_left);
    crew.task = nullptr;
    std::swap(failure, crew.failure);
  }
  if (failure) std::rethrow_exception(failure);
}

#endif

} // namespace kestrova

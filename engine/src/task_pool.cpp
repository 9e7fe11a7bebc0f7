#include "task_pool.h"

#include <algorithm>
#include <atomic>

#ifndef __wasi__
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

// The started threads sleep between batches. A batch is handed out by one
// shared index; the caller works too and returns only when every thread has
// left the batch, so a late thread can never take a task of the next one.
struct TaskPool::Crew {
  std::mutex mutex;
  std::condition_variable wake, left;
  const std::function<void(std::size_t, unsigned)>* task = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::uint64_t batch = 0;
  unsigned busy = 0;
  bool stopping = false;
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
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || batch != seen; });
        if (stopping) return;
        seen = batch;
      }
      work(seat);
      const std::lock_guard lock(mutex);
      if (--busy == 0) left.notify_one();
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
    std::unique_lock lock(crew.mutex);
    crew.left.wait(lock, [&] { return crew.busy == 0; });
    crew.task = nullptr;
    std::swap(failure, crew.failure);
  }
  if (failure) std::rethrow_exception(failure);
}

#endif

} // namespace kestrova

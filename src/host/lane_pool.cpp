#include "lane_pool.h"

#include <algorithm>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

#include "lane_reply.h"
#include "task_pool.h"

namespace kestrova::host {
namespace {

// Engine work yields to the window's own threads: a full plan on every core
// must not make the page draw or scroll late. The search's threads, started
// from a lane's, inherit it.
constexpr int kLaneNiceness = 5;

} // namespace

LanePool::LanePool(std::function<void()> wake) : wake_(std::move(wake)) {
  // Plans search on every core; their answers are the same on any number.
  kestrova::set_search_threads(std::max(std::thread::hardware_concurrency(), 1U));
}

LanePool::~LanePool() {
  new_page();
  std::vector<std::unique_ptr<Lane>> lanes;
  {
    std::lock_guard lock(mutex_);
    lanes.swap(retired_);
  }
  for (auto& lane : lanes) lane->thread.join();
}

std::string LanePool::submit(const std::string& name, std::uint64_t ticket,
                             nlohmann::json message) {
  if (name.empty() || name.size() > kMaxLaneNameBytes) return "The page named no engine lane.";
  std::lock_guard lock(mutex_);
  auto it = lanes_.find(name);
  if (it == lanes_.end()) {
    if (lanes_.size() >= kMaxLanes) return "The page asked for too many engine lanes.";
    auto lane = std::make_unique<Lane>();
    try {
      // The thread waits for the lock held here before it reads the lane.
      lane->thread = std::thread([this, started = lane.get()] { serve(*started); });
    } catch (const std::system_error&) {
      return "The engine couldn't start a lane: the computer is short of resources.";
    }
    it = lanes_.emplace(name, std::move(lane)).first;
  }
  Lane& lane = *it->second;
  if (lane.queue.size() >= kMaxQueuedPerLane) return "The engine has too many requests waiting.";
  lane.queue.push_back({ticket, std::move(message)});
  lane.ready.notify_one();
  return {};
}

void LanePool::new_page() {
  std::lock_guard lock(mutex_);
  for (auto& [name, lane] : lanes_) {
    lane->retiring = true;
    lane->queue.clear();
    lane->ready.notify_one();
    retired_.push_back(std::move(lane));
  }
  lanes_.clear();
  // Answers not yet taken belong to the page that went.
  answers_.clear();
}

std::vector<LanePool::Answer> LanePool::take_answers() {
  std::vector<Answer> taken;
  std::vector<std::unique_ptr<Lane>> ended;
  {
    std::lock_guard lock(mutex_);
    taken.swap(answers_);
    const auto done = std::stable_partition(retired_.begin(), retired_.end(),
                                            [](const auto& lane) { return !lane->ended; });
    std::move(done, retired_.end(), std::back_inserter(ended));
    retired_.erase(done, retired_.end());
  }
  // An ended lane's thread has left serve(): joining does not wait.
  for (auto& lane : ended) lane->thread.join();
  return taken;
}

void LanePool::serve(Lane& lane) {
  // Only this thread's priority: a failure leaves it as it was.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLaneNiceness);
  std::unique_lock lock(mutex_);
  for (;;) {
    lane.ready.wait(lock, [&] { return lane.retiring || !lane.queue.empty(); });
    if (lane.retiring) break;
    Job job = std::move(lane.queue.front());
    lane.queue.pop_front();
    lock.unlock();
    nlohmann::json reply = kestrova::lane_reply(job.message);
    job.message = nullptr; // a sealed file's text can be large
    lock.lock();
    if (lane.retiring) break;
    const bool first = answers_.empty();
    answers_.push_back({job.ticket, std::move(reply)});
    if (first) {
      lock.unlock();
      wake_();
      lock.lock();
    }
  }
  lane.ended = true;
}

} // namespace kestrova::host

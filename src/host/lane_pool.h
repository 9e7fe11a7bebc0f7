#pragma once
// The page's engine lanes run natively: one thread per lane name, each
// answering its queue's requests one at a time with kestrova::lane_reply,
// lanes running in parallel. Answers wait in the pool until the owner's
// thread takes them; `wake` tells it that some are waiting.
//
// A page that goes away (reload, navigation) takes its lanes with it:
// new_page() lets each finish the request it runs and end, drops what they
// had queued, and the new page's requests go to new threads, so they never
// wait behind the old page's plan. The answers of an old page are never
// handed out.

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::host {

// Lanes per page, and requests waiting per lane (the page sends one at a
// time; a few more leave room for a lane object the page replaced).
inline constexpr std::size_t kMaxLanes = 16;
inline constexpr std::size_t kMaxQueuedPerLane = 4;
inline constexpr std::size_t kMaxLaneNameBytes = 32;

class LanePool {
public:
  struct Answer {
    std::uint64_t ticket;
    nlohmann::json reply; // {id, ok, out, ms} or {id, ok false, error}
  };

  // `wake` is called on a lane's thread, with no lock of the pool's held,
  // when answers start waiting.
  explicit LanePool(std::function<void()> wake);
  // Waits for the running requests to finish; queued ones are dropped.
  ~LanePool();
  LanePool(const LanePool&) = delete;
  LanePool& operator=(const LanePool&) = delete;

  // Queues `message` on the current page's lane `name`, to be answered
  // under `ticket`; empty, or the sentence saying why it was refused.
  std::string submit(const std::string& name, std::uint64_t ticket, nlohmann::json message);

  // The page went away: its lanes end after their running request.
  void new_page();

  // The answers waiting, oldest first; also lets go of ended threads.
  std::vector<Answer> take_answers();

private:
  struct Job {
    std::uint64_t ticket;
    nlohmann::json message;
  };
  struct Lane {
    std::thread thread;
    std::list<Job> queue;
    std::condition_variable ready;
    bool retiring = false;
    bool ended = false;
  };

  void serve(Lane& lane);

  std::function<void()> wake_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Lane>> lanes_; // the current page's
  std::vector<std::unique_ptr<Lane>> retired_;         // an old page's, finishing
  std::vector<Answer> answers_;
};

} // namespace kestrova::host

// The native lanes' pool: requests answered on each lane's own thread as the
// worker protocol says, lanes side by side, refusals as sentences, and a page
// that went away leaving no answer behind. Built with the sanitizers too.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "lane_pool.h"
#include "lane_reply.h"

namespace {

using kestrova::host::LanePool;
using nlohmann::json;

// Every answer the pool hands out, taken as soon as it wakes its owner.
class Answers {
public:
  Answers() : pool_(std::make_unique<LanePool>([this] { take(); })), live_(pool_.get()) {}

  LanePool& pool() { return *live_; }
  // Ends the pool, which waits for its running requests.
  void close() { pool_.reset(); }

  // Waits until `count` answers have come.
  std::map<std::uint64_t, json> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return seen_.size() >= count; });
    return seen_;
  }
  std::map<std::uint64_t, json> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

private:
  void take() {
    std::vector<LanePool::Answer> taken = live_->take_answers();
    std::lock_guard lock(mutex_);
    for (auto& answer : taken) seen_.emplace(answer.ticket, std::move(answer.reply));
    arrived_.notify_all();
  }
  // Declared before the pool, whose threads use them until it has ended.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::uint64_t, json> seen_;
  std::unique_ptr<LanePool> pool_;
  LanePool* live_; // the pool also while it ends
};

json message(int id, const std::string& method, const std::string& input) {
  return {{"id", id}, {"method", method}, {"input", input}};
}

std::string quick_plan() {
  std::ifstream file(std::string(KESTROVA_HOUSEHOLDS) + "/tom.json");
  std::ostringstream text;
  text << file.rdbuf();
  return R"({"effort":"quick","household":)" + text.str() + "}";
}

TEST(LanePool, AnswersEachLaneInOrderAsTheWorkerProtocolSays) {
  const std::vector<std::pair<std::string, json>> asked = {
      {"a", message(1, "plan", quick_plan())},
      {"b", message(2, "states", "{}")},
      {"a", message(3, "pia", R"({"salary": 60000, "years": 35})")},
      {"b", message(4, "law", R"({"year": 2030.5})")},
      {"c", json{{"id", 5}, {"method", "vault_seal"}, {"args", {{"salt", "not bytes"}}}}},
  };
  Answers answers;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(answers.pool().submit(asked[i].first, i + 1, asked[i].second), "");
  }
  const auto seen = answers.wait_for(asked.size());
  ASSERT_EQ(seen.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    json want = kestrova::lane_reply(asked[i].second);
    json got = seen.at(i + 1);
    want.erase("ms");
    EXPECT_GE(got.value("ms", 0.0), 0.0);
    got.erase("ms");
    EXPECT_EQ(got, want) << asked[i].second.dump().substr(0, 80);
  }
  EXPECT_EQ(seen.at(5)["error"], "The page sent the engine a request it couldn't read.");
}

TEST(LanePool, RefusesLaneNamesAndLanesBeyondItsBounds) {
  Answers answers;
  const json states = message(1, "states", "{}");
  EXPECT_EQ(answers.pool().submit("", 1, states), "The page named no engine lane.");
  EXPECT_EQ(answers.pool().submit(std::string(33, 'x'), 2, states),
            "The page named no engine lane.");
  for (std::size_t i = 0; i < kestrova::host::kMaxLanes; ++i) {
    EXPECT_EQ(answers.pool().submit("lane" + std::to_string(i), 10 + i, states), "");
  }
  EXPECT_EQ(answers.pool().submit("one more", 99, states),
            "The page asked for too many engine lanes.");
  EXPECT_EQ(answers.wait_for(kestrova::host::kMaxLanes).size(), kestrova::host::kMaxLanes);
}

TEST(LanePool, APageThatWentAwayLeavesNoAnswerAndItsLaneNamesStartAfresh) {
  Answers answers;
  EXPECT_EQ(answers.pool().submit("main", 1, message(1, "states", "{}")), "");
  answers.wait_for(1);
  EXPECT_EQ(answers.pool().submit("main", 2, message(2, "plan", quick_plan())), "");
  EXPECT_EQ(answers.pool().submit("main", 3, message(3, "states", "{}")), "");
  // Most likely the plan is running when the page goes; either way nothing
  // of the old page may be handed out.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  answers.pool().new_page();
  // The new page's lane does not wait for the old page's plan.
  EXPECT_EQ(answers.pool().submit("main", 4, message(1, "states", "{}")), "");
  EXPECT_EQ(answers.wait_for(2).count(4), 1U);
  // Ending waits for the old page's plan, whose answer is never handed out.
  answers.close();
  const auto seen = answers.seen();
  EXPECT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen.count(2) + seen.count(3), 0U);
}

} // namespace

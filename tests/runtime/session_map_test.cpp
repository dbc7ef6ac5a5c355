// Sessions by id: one per id, the newest kept, and a dropped session free to use the map.
#include "runtime/session_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestrune::runtime {
namespace {

struct Session {
  Session(std::string id, std::function<void()> on_end = {}) : id_(std::move(id)), on_end_(std::move(on_end)) {}
  ~Session() {
    if (on_end_) on_end_();
  }
  const std::string& id() const { return id_; }

  std::string id_;
  std::function<void()> on_end_;
};

TEST(SessionMap, KeepsOneSessionPerIdAndDropsTheReplacedOneOutsideTheLock) {
  SessionMap<Session> map;
  EXPECT_EQ(map.find("a"), nullptr);
  EXPECT_EQ(map.remove("a"), nullptr);

  bool ended = false;
  std::shared_ptr<Session> seen_while_ending;
  map.insert(std::make_shared<Session>("a", [&] {
    ended = true;
    seen_while_ending = map.find("a");  // would wait for itself under the writer's lock
  }));
  map.insert(std::make_shared<Session>("b"));
  auto newer = std::make_shared<Session>("a");
  map.insert(newer);
  EXPECT_TRUE(ended);
  EXPECT_EQ(seen_while_ending, newer);
  EXPECT_EQ(map.find("a"), newer);

  auto all = map.all();
  std::vector<std::string> ids;
  for (const auto& session : all) ids.push_back(session->id());
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));

  EXPECT_EQ(map.remove("a"), newer);
  EXPECT_EQ(map.find("a"), nullptr);
  EXPECT_EQ(map.all().size(), 1u);
}

}  // namespace
}  // namespace kestrune::runtime

// A long-lived child spoken to line by line: replies, the per-line time-out, the end of its
// output, its environment, a chatty standard error, and a child that is gone.
#include "process/piped_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kestrune::process {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<PipedChild> start(std::vector<std::string> args, PipedChildOptions options = {}) {
  auto child = PipedChild::start("sh", args, std::move(options));
  EXPECT_TRUE(child) << child.error();
  return child ? std::move(*child) : nullptr;
}

TEST(PipedChild, RepliesLineByLineAndTimesOutPerLine) {
  auto child = start({"-c", "while read line; do echo \"got $line\"; done"});
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write_all("one\ntwo\n"));
  EXPECT_EQ(std::get<std::string>(child->read_line(5s)), "got one");
  EXPECT_EQ(std::get<std::string>(child->read_line(5s)), "got two");
  EXPECT_TRUE(std::holds_alternative<LineTimedOut>(child->read_line(100ms)));
  child->kill_and_reap();
  EXPECT_FALSE(child->write_all("three\n"));
}

TEST(PipedChild, EndsEnvironmentAndNoise) {
  PipedChildOptions options;
  options.env["KESTRUNE_PIPED_VALUE"] = "v1";
  std::vector<std::string> noise;
  options.on_stderr_line = [&](std::string_view line) { noise.emplace_back(line); };
  // Much more standard error than a pipe holds: a child that is not drained would stall.
  auto child = start({"-c",
                      "i=0; while [ $i -lt 3000 ]; do echo noise-line-with-some-length >&2; i=$((i+1)); done; "
                      "echo \"$KESTRUNE_PIPED_VALUE\"; printf 'last'"},
                     options);
  ASSERT_TRUE(child);
  EXPECT_EQ(std::get<std::string>(child->read_line(10s)), "v1");
  EXPECT_EQ(std::get<std::string>(child->read_line(10s)), "last");
  EXPECT_TRUE(std::holds_alternative<StreamEnded>(child->read_line(10s)));
  child.reset();  // joins the drain thread
  EXPECT_EQ(noise.size(), 3000U);

  auto bad = start({"-c", "printf 'caf\\351\\n'"});
  ASSERT_TRUE(bad);
  EXPECT_EQ(std::get<ReadFailed>(bad->read_line(5s)).message, "stream did not contain valid UTF-8");
  EXPECT_EQ(PipedChild::start("/no/such/program", {}).error(), "No such file or directory");
}

}  // namespace
}  // namespace kestrune::process

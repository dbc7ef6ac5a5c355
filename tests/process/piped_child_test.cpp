// A long-lived child spoken to line by line: replies, the per-line time-out, the end of its
// output, its environment, a chatty standard error, a child that is gone, and a wait that another
// descriptor ends.
#include "process/piped_child.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "process/child_exit.h"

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

// A child that never reads takes what its input holds and then nothing: the write returns within
// its time, never blocking, and fails once the child is gone.
TEST(PipedChild, AWriteWithinATimeNeverWaitsLonger) {
  auto child = start({"-c", "exec sleep 60"});
  ASSERT_TRUE(child);
  const std::string block(64 * 1024, 'x');
  std::size_t taken = 0;
  for (int round = 0; round < 1000; ++round) {
    auto written = child->write_within(block, 50ms);
    ASSERT_TRUE(written) << written.error();
    if (*written == 0) break;
    taken += *written;
  }
  EXPECT_GT(taken, 0U);
  EXPECT_LT(taken, 1000 * block.size());  // it stopped taking
  EXPECT_EQ(child->write_within(block, 0ms), 0U);
  child->kill_and_reap();
  EXPECT_FALSE(child->write_within(block, 50ms));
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

// A line past the limit fails at once and is dropped up to its end, in bounded memory; reading
// is incremental, so a 100 MB line costs one pass, not one rescan per chunk.
TEST(PipedChild, OverlongLinesFailAndAreDropped) {
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  auto child = start({"-c", "echo first; head -c 100000000 /dev/zero | tr '\\0' a; echo; echo after; "
                            "head -c 20 /dev/zero | tr '\\0' b; echo"});
  ASSERT_TRUE(child);
  EXPECT_EQ(std::get<std::string>(child->read_line(30s)), "first");
  EXPECT_EQ(std::get<ReadFailed>(child->read_line(30s)).message, "line longer than 16777216 bytes");
  EXPECT_EQ(std::get<std::string>(child->read_line(30s)), "after");
  EXPECT_EQ(std::get<std::string>(child->read_line(30s)), std::string(20, 'b'));
  EXPECT_TRUE(std::holds_alternative<StreamEnded>(child->read_line(30s)));
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";  // never the whole line

  // At the limit a line is still a line; a line with its end in the same read is refused too.
  PipedChildOptions small;
  small.max_line = 8;
  auto bounded = start({"-c", "echo 12345678; echo 123456789; echo ok"}, small);
  ASSERT_TRUE(bounded);
  EXPECT_EQ(std::get<std::string>(bounded->read_line(10s)), "12345678");
  EXPECT_EQ(std::get<ReadFailed>(bounded->read_line(10s)).message, "line longer than 8 bytes");
  EXPECT_EQ(std::get<std::string>(bounded->read_line(10s)), "ok");
}

// A read that waits with another descriptor ends when that one is readable, and leaves it for its
// caller to empty; a zero time-out reads what has come by now; has_buffered_read tells whether a
// read would answer from what is held: a whole line, or the end.
TEST(PipedChild, AWakeEndsTheWaitAndAZeroTimeOutReadsWhatHasCome) {
  auto child = start({"-c", "read go; printf 'a\\nb\\npart'"});
  ASSERT_TRUE(child);
  base::UniqueFd wake(::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK));
  ASSERT_TRUE(wake);
  // Far past any test's run: only the wake ends these.
  EXPECT_TRUE(std::holds_alternative<LineTimedOut>(child->read_line(24h, wake.get())));
  EXPECT_TRUE(std::holds_alternative<LineTimedOut>(child->read_line(24h, wake.get())));
  std::uint64_t count = 0;
  ASSERT_EQ(::read(wake.get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_TRUE(std::holds_alternative<LineTimedOut>(child->read_line(0ms)));
  EXPECT_FALSE(child->has_buffered_read());

  ASSERT_TRUE(child->write_all("go\n"));
  ASSERT_EQ(wait_until_ended(child->pid(), 60s), ChildState::ended);
  EXPECT_EQ(std::get<std::string>(child->read_line(0ms, wake.get())), "a");
  EXPECT_TRUE(child->has_buffered_read());
  EXPECT_EQ(std::get<std::string>(child->read_line(0ms)), "b");
  EXPECT_FALSE(child->has_buffered_read());  // "part" has no end yet, and the end is not yet read
  EXPECT_EQ(std::get<std::string>(child->read_line(0ms)), "part");
  EXPECT_TRUE(child->has_buffered_read());
  EXPECT_TRUE(std::holds_alternative<StreamEnded>(child->read_line(0ms)));
}

}  // namespace
}  // namespace kestrune::process

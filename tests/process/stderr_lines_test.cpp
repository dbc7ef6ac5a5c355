// Standard error handed over line by line while the child runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/child_process.h"
#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

using namespace std::chrono_literals;

struct Collected {
  std::vector<std::string> lines;
  std::expected<RunResult, std::string> result;
};

Collected run_sh(const std::string& script, std::chrono::milliseconds timeout = 10s, std::size_t cap = kDefaultOutputCap) {
  Collected collected;
  RunOptions options;
  options.timeout = timeout;
  options.output_cap = cap;
  options.on_stderr_line = [&](std::string_view line) { collected.lines.emplace_back(line); };
  collected.result = run("/bin/sh", std::vector<std::string>{"-c", script}, options);
  return collected;
}

TEST(StderrLines, SplitsAtLineFeedsCarriageReturnsAndPairsOfThem) {
  struct Case {
    std::string script;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {R"(printf 'one\ntwo\r\nthree' >&2)", {"one", "two", "three"}},
      {R"(printf 'a\rb\rc\n' >&2)", {"a", "b", "c"}},  // a progress meter redrawing its line
      {R"(printf 'x\r' >&2; sleep 0.05; printf '\ny\r\r' >&2)", {"x", "y", ""}},  // CR LF split across writes
      {R"(printf '\n\n' >&2)", {"", ""}},
      {R"(printf 'out\n'; printf 'err\n' >&2)", {"err"}},  // standard output is not a line source
      {R"(printf 'x' >&2; sleep 0.05; printf 'y\nz' >&2)", {"xy", "z"}},  // a line across two writes
      {"true", {}},
  };
  for (const auto& c : cases) {
    auto got = run_sh(c.script);
    ASSERT_TRUE(got.result) << got.result.error();
    EXPECT_TRUE(got.result->succeeded()) << c.script;
    EXPECT_EQ(got.lines, c.lines) << c.script;
  }
}

TEST(StderrLines, LinesKeepComingPastTheCaptureCapAndLongLinesGoInPieces) {
  auto got = run_sh("head -c 200000 /dev/zero | tr '\\0' 'a' >&2; printf '\\nend\\n' >&2", 10s, 100);
  ASSERT_TRUE(got.result) << got.result.error();
  EXPECT_EQ(got.result->err.bytes.size(), 100u);
  EXPECT_TRUE(got.result->err.truncated);
  ASSERT_EQ(got.lines.size(), 5u);
  EXPECT_EQ(got.lines[0].size(), kMaxStderrLine);
  EXPECT_EQ(got.lines[3].size(), 200000 - 3 * kMaxStderrLine);
  EXPECT_EQ(got.lines[4], "end");
}

TEST(StderrLines, TimeOutStillKillsReapsAndDeliversWhatCame) {
  // Time for a loaded machine to write the lines first; the sleep is far past it.
  auto got = run_sh("printf 'started\\npartial' >&2; sleep 60", 2s);
  ASSERT_TRUE(got.result) << got.result.error();
  EXPECT_EQ(got.result->ending, Ending::TimedOut);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"started", "partial"}));
}

TEST(StderrLines, LinesArriveWhileTheChildRuns) {
  // The child waits for a file the callback writes on the first line: the call would time out
  // if lines were handed over only at the end.
  kestrune::testing::TempFolder folder;
  const auto flag = (folder.path() / "seen").string();
  std::vector<std::string> lines;
  RunOptions options;
  options.timeout = 20s;
  options.on_stderr_line = [&](std::string_view line) {
    lines.emplace_back(line);
    if (lines.size() == 1) folder.write("seen", "1");
  };
  auto result = run("/bin/sh",
                    std::vector<std::string>{"-c", "echo first >&2; while [ ! -e '" + flag +
                                                       "' ]; do sleep 0.01; done; echo second >&2"},
                    options);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->succeeded());
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace kestrune::process

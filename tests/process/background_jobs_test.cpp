#include "process/background_jobs.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

using namespace std::chrono_literals;

std::string keep_all(std::string_view text) { return std::string(text); }
std::string upper_first(std::string_view text) { return "parsed:" + std::string(text.substr(0, 1)); }

class BackgroundJobs : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("PATH", tools_.str()); }

  testing::TempFolder tools_;
  testing::ScopedEnv env_;
};

TEST_F(BackgroundJobs, ProbeReadsOnlyTrimmedStandardOutputOfASuccessfulRun) {
  tools_.script("newline", "echo v1.2.3");
  tools_.script("padded", R"(printf '  \n\tv2 \r\n\n')");
  tools_.script("multi", R"(printf 'line one\r\nline two\n')");
  tools_.script("stderr-only", "echo v9 >&2");
  tools_.script("failing", "echo v1; exit 1");
  tools_.script("blank", R"(printf ' \n\t\n')");
  tools_.script("invalid", R"(printf 'v\377x')");
  tools_.script("hangs", "exec /bin/sleep 60");
  tools_.script("args", R"(printf '%s,' "$@")");

  struct Case {
    std::string program;
    std::vector<std::string> args;
    ParseRule rule;
    ProbeResult expected;
  };
  const Case cases[] = {
      {"newline", {}, &keep_all, InstalledTool{"Tool", "v1.2.3"}},
      {"padded", {}, &keep_all, InstalledTool{"Tool", "v2"}},
      {"multi", {}, &keep_all, InstalledTool{"Tool", "line one\r\nline two"}},
      {"multi", {}, &upper_first, InstalledTool{"Tool", "parsed:l"}},
      {"invalid", {}, &keep_all, InstalledTool{"Tool", "v\xEF\xBF\xBDx"}},
      {"args", {"a b", "$x"}, &keep_all, InstalledTool{"Tool", "a b,$x,"}},
      {"stderr-only", {}, &keep_all, std::nullopt},
      {"failing", {}, &keep_all, std::nullopt},
      {"blank", {}, &keep_all, std::nullopt},
      {"not-installed", {}, &keep_all, std::nullopt},
      {"hangs", {}, &keep_all, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // A short limit for the hung tool only: the others get time to start on a loaded machine.
    ProbeDescription probe{"Tool", c.program, c.args, c.rule, c.program == "hangs" ? 500ms : 20s};
    EXPECT_EQ(probe_tool_version(probe), c.expected);
  }
}

TEST_F(BackgroundJobs, ProbesRunOnTheBlockingPool) {
  tools_.script("tool", "echo 1.0");
  std::vector<std::future<ProbeResult>> probes;
  for (int i = 0; i < 8; ++i) probes.push_back(start_probe({"Tool", "tool", {}, &keep_all}));
  for (auto& probe : probes) EXPECT_EQ(probe.get(), (InstalledTool{"Tool", "1.0"}));
}

}  // namespace
}  // namespace kestrune::process

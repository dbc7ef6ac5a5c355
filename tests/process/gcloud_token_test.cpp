/*
 * Runs gcloud_access_token against small shell scripts in a temporary folder and checks the token
 * or the failure that comes back. A table covers scripts that end by themselves; the second test
 * covers a program that is not there and one that outlasts its time-out. Failures are compared by
 * step and by exact text, so a change of wording breaks these tests too.
 */
#include "process/gcloud_token.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

using Step = GcloudTokenFailure::Step;

// Each way the token run can end, with a stand-in gcloud script.
TEST(GcloudToken, ReportsTheTokenOrTheStepThatFailed) {
  testing::TempFolder folder;
  struct Case {
    std::string name;
    std::string body;
    std::expected<std::string, Step> expected;
    std::string why;
  };
  // The first script exits with 9 unless it is called with `auth print-access-token`, so that case
  // checks the arguments as well. Octal 377 is byte 0xFF, which UTF-8 does not allow: in error
  // text it becomes U+FFFD (EF BF BD), in a token it fails the Output step.
  const Case cases[] = {
      {"trimmed", "[ \"$1 $2\" = 'auth print-access-token' ] || exit 9; printf ' tok-1 \\n'", "tok-1", ""},
      {"empty", "echo", "", ""},
      {"refused", "echo 'not signed in' >&2; exit 1", std::unexpected(Step::Run), "not signed in\n"},
      {"bad-stderr", "printf 'x\\377' >&2; exit 2", std::unexpected(Step::Run), "x\xEF\xBF\xBD"},
      {"killed", "kill -9 $$", std::unexpected(Step::Run), "killed by signal 9"},
      {"garbled", "printf 'tok\\377'", std::unexpected(Step::Output), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto program = folder.script(c.name, c.body).string();
    auto token = gcloud_access_token(program);
    if (c.expected) {
      ASSERT_TRUE(token.has_value()) << token.error().why();
      EXPECT_EQ(*token, *c.expected);
      continue;
    }
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().step, c.expected.error());
    EXPECT_EQ(token.error().why(), c.why);
  }
}

TEST(GcloudToken, SaysWhyTheProgramDidNotStartOrWasStopped) {
  testing::TempFolder folder;
  auto missing = gcloud_access_token(folder.str() + "/no-such-gcloud");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().step, Step::Start);
  EXPECT_EQ(missing.error().start_error, "No such file or directory");

  // A hung run is killed at the time-out and reported by how it ended, not by its (empty) error text.
  const auto hung = folder.script("hung", "exec sleep 60").string();
  auto stopped = gcloud_access_token(hung, std::chrono::milliseconds(200));
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().step, Step::Run);
  EXPECT_FALSE(stopped.error().exited);
  EXPECT_EQ(stopped.error().why(), "timed out");
}

}  // namespace
}  // namespace kestrune::process

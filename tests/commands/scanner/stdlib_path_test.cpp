// detect_stdlib_path through the headless shell: order of candidates, home, one wildcard.
#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::scanner {
namespace {

using nlohmann::json;

json detect(testing::AccountShell& app, const std::vector<std::string>& candidates) {
  auto reply = app.invoke("detect_stdlib_path", {{"candidates", candidates}});
  EXPECT_TRUE(reply.ok) << reply.json;
  return json::parse(reply.json);
}

TEST(DetectStdlibPath, CandidatesHomeAndWildcards) {
  kestrune::testing::TempFolder folder;
  const auto root = folder.str();
  for (const char* dir : {"opt/go-1.21/src", "opt/go-1.22/src", "opt/go-1.3", "nine/go-1.9/src", "nine/go-1.22/src",
                          "home/u/x", "first", "second"})
    std::filesystem::create_directories(folder.path() / dir);
  folder.write("a-file", "x");
  folder.write("opt/go-9.file", "x");
  kestrune::testing::ScopedEnv env;
  env.set("HOME", root + "/home/u");
  auto app = testing::make_account_shell();

  const std::vector<std::pair<std::vector<std::string>, json>> cases = {
      {{}, nullptr},
      {{root + "/none", root + "/a-file"}, nullptr},
      {{root + "/none", root + "/first", root + "/second"}, root + "/first"},
      {{"~/x"}, root + "/home/u/x"},
      {{"~x", "~"}, nullptr},
      {{root + "/opt/go-*/src"}, root + "/opt/go-1.22/src"},
      {{root + "/nine/go-*/src"}, root + "/nine/go-1.9/src"},  // by bytes, not by version
      {{root + "/opt/go-*"}, root + "/opt/go-1.3"},
      {{root + "/opt/go-*//src"}, root + "/opt/go-1.22/src"},
      {{root + "/opt/zz-*"}, nullptr},
      {{"*"}, nullptr},
  };
  for (const auto& [candidates, expected] : cases) EXPECT_EQ(detect(app, candidates), expected) << json(candidates);

  env.unset("HOME");
  EXPECT_EQ(detect(app, {"~/tmp"}), "/tmp");  // an unset home gives a path from the root
}

}  // namespace
}  // namespace kestrune::commands::scanner

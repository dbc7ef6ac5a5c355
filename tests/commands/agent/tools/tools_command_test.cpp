// get_tool_registry and save_agent_plan through the headless shell and the real dispatch.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/dispatch.h"
#include "app/tool_table.h"
#include "shell/headless_shell.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::tools {
namespace {
namespace fs = std::filesystem;

// The tool table is installed before the shell is built, so get_tool_registry has rows to list.
std::unique_ptr<shell::HeadlessShell> make_shell() {
  app::install_tool_table();
  shell::AppBuilder builder;
  builder.handler(app::invoke_handler);
  return std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
}

// Binary mode keeps line endings as stored. A file that cannot be opened reads as empty text, so
// an empty result alone does not prove that the file exists.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ToolRegistryCommand, AnswersTheSameBytesWhateverThePayload) {
  auto shell = make_shell();
  auto plain = shell->invoke("get_tool_registry");
  ASSERT_TRUE(plain.ok) << plain.json;
  auto with_payload = shell->invoke("get_tool_registry", {{"anything", 1}, {"tools", "x"}});
  ASSERT_TRUE(with_payload.ok) << with_payload.json;
  // The raw texts are compared before parsing, so a change in key order or spacing would fail too.
  EXPECT_EQ(plain.json, with_payload.json);
  auto listing = nlohmann::json::parse(plain.json);
  EXPECT_EQ(listing["tools"].size(), 96u);
  EXPECT_EQ(listing["presets"].size(), 6u);
  EXPECT_EQ(listing["categories"].size(), 16u);
}

TEST(SaveAgentPlanCommand, WritesThePlanIntoThePlansFolder) {
  testing::TempFolder temp;
  const fs::path project = temp.path() / "deep" / "project";  // plans and its parents are created
  auto shell = make_shell();
  auto reply = shell->invoke(
      "save_agent_plan", {{"sandboxPath", project.string()}, {"sessionId", "abc"}, {"planContent", "# Plan\nstep"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  // The reply is a JSON string holding the path of the written plan.
  const fs::path written = nlohmann::json::parse(reply.json).get<std::string>();
  // The path is expected under the project folder as it was passed in, not under a resolved form
  // of it.
  EXPECT_EQ(written.parent_path(), project / "plans");
  // Only the start and the extension of the name are pinned; what follows the session id is left
  // open.
  EXPECT_TRUE(written.filename().string().starts_with("plan-abc-"));
  EXPECT_EQ(written.extension(), ".md");
  EXPECT_EQ(read(written), "# Plan\nstep");
  // An empty plan is still written, and the existing folder is reused.
  auto empty =
      shell->invoke("save_agent_plan", {{"sandboxPath", project.string()}, {"sessionId", "e"}, {"planContent", ""}});
  ASSERT_TRUE(empty.ok) << empty.json;
  EXPECT_EQ(read(nlohmann::json::parse(empty.json).get<std::string>()), "");
  // Nothing but the plans is left behind: no temporary files.
  std::size_t files = 0;
  // Each regular file adds 1. The plans for "abc" and "e" make 2, which also proves that the empty
  // plan has a file of its own.
  for (const auto& entry : fs::directory_iterator(project / "plans")) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST(SaveAgentPlanCommand, RefusesHostileSessionIdsAndFoldersOutsideTheProject) {
  testing::TempFolder temp;
  const fs::path project = temp.path() / "project";
  fs::create_directories(project);
  auto shell = make_shell();
  // The explicit length 3 keeps the NUL byte inside the id; built from the bare literal, the
  // string would end at "x" and be an ordinary id. The last entry is the empty id.
  for (std::string id : {std::string("../../escape"), std::string("a/b"), std::string("x\0y", 3), std::string(".."),
                         std::string("."), std::string()}) {
    auto reply =
        shell->invoke("save_agent_plan", {{"sandboxPath", project.string()}, {"sessionId", id}, {"planContent", "p"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(nlohmann::json::parse(reply.json), "Failed to write plan: invalid session id") << reply.json;
  }
  // The id is checked before any folder is made. The symlink below needs this too, as it can only
  // be created while the name plans is free.
  EXPECT_FALSE(fs::exists(project / "plans"));

  // A plans folder that is a symlink out of the project is refused and nothing lands outside.
  fs::create_directories(temp.path() / "elsewhere");
  fs::create_symlink(temp.path() / "elsewhere", project / "plans");
  auto reply =
      shell->invoke("save_agent_plan", {{"sandboxPath", project.string()}, {"sessionId", "s"}, {"planContent", "p"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(nlohmann::json::parse(reply.json), "Failed to write plan: plans folder is outside the project folder");
  // The error text alone would not show that the write was held back, so the link's target is
  // checked as well.
  EXPECT_TRUE(fs::is_empty(temp.path() / "elsewhere"));

  // A file where the folder must go.
  const fs::path blocked = temp.path() / "blocked";
  fs::create_directories(blocked);
  // The unnamed stream closes at the end of this statement, so the file is on disk before the
  // call.
  std::ofstream(blocked / "plans") << "x";
  auto failed =
      shell->invoke("save_agent_plan", {{"sandboxPath", blocked.string()}, {"sessionId", "s"}, {"planContent", "p"}});
  EXPECT_FALSE(failed.ok);
  // Only the start of the message is pinned; the cause after the colon is left open.
  EXPECT_TRUE(nlohmann::json::parse(failed.json).get<std::string>().starts_with("Failed to create plans directory: "));
}

TEST(SaveAgentPlanCommand, MissingOrIllTypedKeysAreRefusedByTheDispatch) {
  testing::TempFolder temp;
  auto shell = make_shell();
  // In turn: no sandboxPath, a number as sessionId, and no planContent. An empty planContent is
  // accepted, as the test above shows, but a missing one is not.
  const nlohmann::json payloads[] = {
      {{"sessionId", "s"}, {"planContent", "p"}},
      {{"sandboxPath", temp.str()}, {"sessionId", 5}, {"planContent", "p"}},
      {{"sandboxPath", temp.str()}, {"sessionId", "s"}},
  };
  for (const auto& payload : payloads) {
    auto reply = shell->invoke("save_agent_plan", payload);
    EXPECT_FALSE(reply.ok) << payload;
    // The reply must name the command it refused; the raw text is searched, so the shape of the
    // error stays open.
    EXPECT_NE(reply.json.find("save_agent_plan"), std::string::npos) << reply.json;
  }
  // Two of the payloads carry a valid folder, so this shows that a refused call leaves nothing in
  // it.
  EXPECT_FALSE(fs::exists(temp.path() / "plans"));
}

}  // namespace
}  // namespace kestrune::commands::agent::tools

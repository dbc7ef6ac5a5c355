// The editor's unsaved text through the commands, in a data folder of the test's own: kept,
// read back as it was typed at the next start, kept again over the last, and forgotten.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/area_shell.h"
#include "commands/fs/fs_command_table.h"
#include "commands/fs/fs_recovery.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::fs {
namespace {

using nlohmann::json;

class Recovery : public ::testing::Test {
 protected:
  Recovery() { env_.set("XDG_DATA_HOME", data_.str()); }

  json call(std::string_view command, json args = json::object()) {
    auto app = testing::make_area_shell({kCommands});
    auto reply = app.invoke(command, std::move(args));
    json value = json::parse(reply.json);
    return reply.ok ? value : json{{"error", value}};
  }
  std::filesystem::path file() const { return data_.path() / "com.trellion.kestrune" / kRecoveryFileName; }

  testing::TempFolder data_;
  testing::ScopedEnv env_;
};

TEST_F(Recovery, KeptTextComesBackAtTheNextStartUntilForgotten) {
  EXPECT_EQ(call("editor_recovery_load"), nullptr);
  // Text a JSON writer could spoil: quotes, backslashes, line ends of both kinds, tabs and a
  // character outside the basic plane.
  const std::string text = "first \"line\"\r\n\tsecond \\ line 🙂\n\nlast";
  for (const auto& typed : {std::string("draft"), text}) {
    EXPECT_EQ(call("editor_recovery_save", {{"path", "/p/a.ts"}, {"text", typed}}), nullptr);
  }
  ASSERT_TRUE(std::filesystem::exists(file()));
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Another application (the next start) reads what the last write kept.
  EXPECT_EQ(call("editor_recovery_load"), (json{{"path", "/p/a.ts"}, {"text", text}}));

  EXPECT_EQ(call("editor_recovery_clear"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(call("editor_recovery_load"), nullptr);
  // Forgetting when nothing is kept is no failure.
  EXPECT_EQ(call("editor_recovery_clear"), nullptr);
}

TEST_F(Recovery, AFileThatIsNotKeptTextIsReportedAndLeftAlone) {
  std::filesystem::create_directories(file().parent_path());
  std::ofstream(file()) << "{\"path\": 3}";
  const json answer = call("editor_recovery_load");
  ASSERT_TRUE(answer.contains("error")) << answer;
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("Failed to read the unsaved text kept in " +
                                                             file().string() + ": "))
      << answer;
  EXPECT_TRUE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace kestrune::commands::fs

// The agents' file tools in a sandbox run: the paths the sandbox mapped are opened beneath its host
// folder, so a link the sandbox planted in the mount, even after the check, never leads out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/tool_table.h"
#include "commands/agent/session/sandbox_runner.h"
#include "tools/executor.h"
#include "tool_file_ops/beneath.h"

namespace kestrune::commands::agent::session {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    seen[entry.path().lexically_relative(folder).string()] = entry.is_directory() ? "dir" : contents(entry.path());
  return seen;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A running sandbox whose mount "/workspace" is the host folder.
class MountedSandbox : public SandboxBackend {
 public:
  explicit MountedSandbox(fs::path host) : host_(std::move(host)) {}
  bool running = true;
  bool is_running() override { return running; }
  std::expected<ExecOutput, std::string> exec(std::string_view, const std::optional<std::string>&,
                                              std::chrono::seconds, const std::map<std::string, std::string>&) override {
    return std::unexpected(std::string("no exec here"));
  }
  std::expected<std::string, std::string> map_tool_paths(std::string_view, std::string_view arguments) override {
    return replaced(std::string(arguments), "/workspace", host_.string());
  }
  std::string workspace_dir() override { return host_.string(); }

 private:
  fs::path host_;
};

class SandboxFileTools : public ::testing::Test {
 protected:
  void SetUp() override {
    app::install_tool_table();
    base_ = fs::canonical(fs::temp_directory_path()) / ("sandbox-file-tools-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    host_ = base_ / "host";
    outside_ = base_ / "outside";
    fs::create_directories(host_ / "sub");
    fs::create_directories(outside_);
    std::ofstream(outside_ / "secret.txt") << "outside secret";
    std::ofstream(host_ / "notes.txt") << "inside notes\n";
    std::ofstream(host_ / "sub/deep.txt") << "deep\n";
    sandbox_ = std::make_shared<MountedSandbox>(host_);
  }
  void TearDown() override {
    tool_file_ops::set_beneath_gap_hook({});
    fs::remove_all(base_);
  }
  std::string call(std::string_view tool, std::string_view arguments) {
    tools::ToolCallContext context;
    context.sandbox_path = "/elsewhere";
    return replaced(run_sandbox_code(tool, arguments, context, sandbox_), host_.string(), "<host>");
  }

  fs::path base_, host_, outside_;
  std::shared_ptr<MountedSandbox> sandbox_;
};

TEST_F(SandboxFileTools, InsideWorksAndNoLinkLeadsOut) {
  struct Case {
    const char* name;
    std::string tool, arguments;
    std::string planted;  // a link put in the mount: before the call, or with `in_gap` after the check
    std::string target;   // "<outside>" is the outside folder
    bool in_gap = false;
    std::string expected;  // the start of the answer
  };
  const std::vector<Case> cases = {
      {"read inside", "read_file", R"({"path":"/workspace/notes.txt"})", "", "", false,
       "── <host>/notes.txt (13 bytes)"},
      {"write a new sub-folder", "write_file", R"({"path":"/workspace/sub/new/made.txt","content":"made"})", "", "",
       false, "Wrote 4 bytes to <host>/sub/new/made.txt"},
      {"list a sub-folder", "list_directory", R"({"path":"/workspace/sub"})", "", "", false,
       "<host>/sub  (1 entries)\n  f  deep.txt  5B"},
      {"inside link", "read_file", R"({"path":"/workspace/again.txt"})", "again.txt", "sub/deep.txt", false,
       "── <host>/again.txt (5 bytes)"},
      {"read through an absolute link", "read_file", R"({"path":"/workspace/abs/secret.txt"})", "abs", "<outside>",
       false, "Error reading file: Permission denied: Path '<host>/abs/secret.txt' is outside allowed directories"},
      {"read through a relative link", "read_file", R"({"path":"/workspace/rel/secret.txt"})", "rel", "../outside",
       false, "Error reading file: Permission denied: Path '<host>/rel/secret.txt' is outside allowed directories"},
      {"write through a relative link", "write_file", R"({"path":"/workspace/rel/x.txt","content":"x"})", "rel",
       "../outside", false,
       "Error writing file: Permission denied: Path '<host>/rel/x.txt' is outside allowed directories"},
      {"list an absolute link", "list_directory", R"({"path":"/workspace/abs"})", "abs", "<outside>", false,
       "Error listing directory: Permission denied: Path '<host>/abs' is outside allowed directories"},
      {"read after a swap", "read_file", R"({"path":"/workspace/sub/secret.txt"})", "sub", "<outside>", true,
       "Error reading file: Permission denied: Path '<host>/sub/secret.txt' is outside allowed directories"},
      {"read a file swapped", "read_file", R"({"path":"/workspace/notes.txt"})", "notes.txt",
       "../outside/secret.txt", true,
       "Error reading file: Permission denied: Path '<host>/notes.txt' is outside allowed directories"},
      {"write after a swap", "write_file", R"({"path":"/workspace/sub/secret.txt","content":"x"})", "sub",
       "../outside", true,
       "Error writing file: Permission denied: Path '<host>/sub/secret.txt' is outside allowed directories"},
      {"write a file swapped", "write_file", R"({"path":"/workspace/notes.txt","content":"x"})", "notes.txt",
       "<outside>/secret.txt", true,
       "Error writing file: Permission denied: Path '<host>/notes.txt' is outside allowed directories"},
      {"make folders after a swap", "write_file", R"({"path":"/workspace/sub/a/b.txt","content":"x"})", "sub",
       "<outside>", true,
       "Error writing file: Permission denied: Path '<host>/sub/a/b.txt' is outside allowed directories"},
      {"list after a swap", "list_directory", R"({"path":"/workspace/sub"})", "sub", "../outside", true,
       "Error listing directory: Permission denied: Path '<host>/sub' is outside allowed directories"},
      {"edit inside", "edit_file", R"({"file_path":"/workspace/notes.txt","search":"inside","replace":"edited"})",
       "", "", false, "Replaced 1 match in <host>/notes.txt"},
      {"replace lines inside", "replace_lines",
       R"({"file_path":"/workspace/sub/deep.txt","start_line":1,"end_line":1,"new_content":"new"})", "", "", false,
       "Replaced lines 1-1 (1 lines) with 1 lines in <host>/sub/deep.txt"},
      {"edit through an absolute link", "edit_file",
       R"({"file_path":"/workspace/abs/secret.txt","search":"outside","replace":"x"})", "abs", "<outside>", false,
       "EDIT FAILED: Path '<host>/abs/secret.txt' is outside allowed directories"},
      {"replace lines through a relative link", "replace_lines",
       R"({"file_path":"/workspace/rel/secret.txt","start_line":1,"end_line":1,"new_content":"x"})", "rel",
       "../outside", false, "REPLACE_LINES FAILED: Path '<host>/rel/secret.txt' is outside allowed directories"},
  };
  const auto outside_before = snapshot(outside_);
  for (const auto& c : cases) {
    const std::string target = replaced(c.target, "<outside>", outside_.string());
    auto plant = [&] {
      fs::remove_all(host_ / c.planted);
      fs::create_symlink(target, host_ / c.planted);
    };
    if (!c.planted.empty() && !c.in_gap) plant();
    if (c.in_gap) tool_file_ops::set_beneath_gap_hook(plant);
    const std::string answer = call(c.tool, c.arguments);
    tool_file_ops::set_beneath_gap_hook({});
    EXPECT_TRUE(answer.starts_with(c.expected)) << c.name << ":\n" << answer;
    EXPECT_EQ(snapshot(outside_), outside_before) << c.name;
    // Each case starts from the same mount.
    if (!c.planted.empty()) fs::remove(host_ / c.planted);
    fs::create_directories(host_ / "sub");
    std::ofstream(host_ / "sub/deep.txt") << "deep\n";
    std::ofstream(host_ / "notes.txt") << "inside notes\n";
    fs::remove_all(host_ / "sub/new");
  }
  EXPECT_EQ(contents(outside_ / "secret.txt"), "outside secret");
}

TEST_F(SandboxFileTools, OutsideASandboxTheToolsKeepTheirRoad) {
  bool beneath = false;
  tool_file_ops::set_beneath_gap_hook([&] { beneath = true; });
  sandbox_->running = true;
  EXPECT_TRUE(call("read_file", R"({"path":"/workspace/notes.txt"})").starts_with("── <host>/notes.txt (13 bytes)"));
  EXPECT_TRUE(beneath);
  beneath = false;
  sandbox_->running = false;
  tools::ToolCallContext context;
  context.sandbox_path = host_.string();
  EXPECT_TRUE(run_sandbox_code("read_file", R"({"path":"notes.txt"})", context, sandbox_).starts_with("── "));
  EXPECT_TRUE(run_sandbox_code("write_file", R"({"path":"w/x.txt","content":"x"})", context, sandbox_).starts_with("Wrote 1 bytes"));
  EXPECT_FALSE(beneath);
}

}  // namespace
}  // namespace kestrune::commands::agent::session

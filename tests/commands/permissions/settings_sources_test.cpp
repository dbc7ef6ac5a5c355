// What a command takes from beside its own words: the repository git uses, as real git finds it
// in the layouts users bring (a subfolder, a submodule, a linked worktree) and in one the agent
// wrote with the file tools; and the variables naming settings files, program and library
// folders. Where the agent may have written what they name, the command is marked, asked every
// time and covered by no approval, neither of itself nor of the plain command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/permissions/approval_requests.h"
#include "process/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;

std::string line_arguments(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

void run_git(const fs::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", folder.string(), "-c", "user.name=T", "-c", "user.email=t@example.com",
                             "-c", "protocol.file.allow=always"});
  auto result = process::run("git", args);
  ASSERT_TRUE(result && result->succeeded()) << args[8] << (result ? result->err.bytes : "");
}

void put_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A repository's folder as write_file can make one: HEAD, a configuration, objects and refs.
void write_repository(const fs::path& folder) {
  put_file(folder / "HEAD", "ref: refs/heads/main\n");
  put_file(folder / "config", "[core]\n\tbare = false\n\tfsmonitor = touch ran\n");
  put_file(folder / "objects" / "info" / "packs", "");
  put_file(folder / "refs" / "heads" / ".keep", "");
}

struct SourceMark {
  std::string line;
  std::string reason;  // the mark's reason; empty: not marked
  std::string tool = "verify_build_or_test";
};

// Marked lines are asked every time, offered nothing to remember, and covered neither by their
// own approval nor by the approvals of the plain commands; unmarked ones are not high risk.
void expect_marks(const std::vector<SourceMark>& rows, const fs::path& project,
                  const std::vector<std::string>& approved_first = {}) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tool + ": " + row.line);
    const std::string arguments = line_arguments(row.line);
    const CommandCover cover = command_cover(row.tool, arguments, project.string());
    EXPECT_EQ(cover.high_risk, !row.reason.empty()) << cover.ask_reason.value_or("");
    if (row.reason.empty()) continue;
    EXPECT_EQ(cover.ask_reason.value_or(""), "Asked every time: " + row.reason + ".");
    EXPECT_TRUE(cover.commands.empty());
    state::PermissionChannel channel;
    for (const auto& line : approved_first)
      apply_approval(channel, row.tool, line_arguments(line), project.string(), state::PermissionResponse{"r", true, true});
    apply_approval(channel, row.tool, arguments, project.string(), state::PermissionResponse{"r", true, true});
    EXPECT_FALSE(call_auto_approved(channel, row.tool, arguments, project.string()));
  }
}

TEST(SettingsSources, GitOnARepositoryOtherThanTheProjectsOwnIsMarked) {
  const testing::TempFolder root;
  const fs::path project = root.path() / "P";
  const fs::path library = root.path() / "library";
  fs::create_directories(project);
  fs::create_directories(library);
  run_git(library, {"init", "-q"});
  put_file(library / "a.txt", "a\n");
  run_git(library, {"add", "-A"});
  run_git(library, {"commit", "-qm", "library"});
  run_git(project, {"init", "-q"});
  put_file(project / "src" / "a.txt", "a\n");
  run_git(project, {"add", "-A"});
  run_git(project, {"commit", "-qm", "first"});
  run_git(project, {"submodule", "add", "-q", library.string(), "lib"});
  run_git(project, {"commit", "-qm", "lib"});
  run_git(project, {"worktree", "add", "-q", "wt"});
  write_repository(project / "tools");
  // A folder whose .git file names the agent's repository.
  put_file(project / "nest" / ".git", "gitdir: ../tools\n");

  const std::string tools = "git uses the settings and hooks of the repository 'tools', which is not the project's own";
  const std::vector<SourceMark> rows = {
      {"cd tools && git status", tools},
      {"cd tools; git status", tools},
      {"(cd tools && git status)", tools},
      {"pushd tools && git status", tools},
      {"cd src && cd ../tools && git log", tools},
      {"cd tools/refs && git log", tools},
      {"cd nest && git status", tools},
      {"git -C tools status", tools},
      {"git -C src -C ../tools status", tools},
      {"git --git-dir=tools status", tools},
      {"git --git-dir tools --work-tree . status", tools},
      {"GIT_DIR=tools git status", tools},
      {"env GIT_DIR=tools git status", tools},
      {"GIT_WORK_TREE=. GIT_DIR=./tools git status", tools},
      {"GIT_DIR=tools git st", tools},  // an alias its settings may define
      {"GIT_DIR=tools make", tools},    // the git make starts
      {"GIT_COMMON_DIR=tools git status", tools},
      {"cd tools && GIT_WORK_TREE=.. git status", tools},
      {"git -C tools status", tools, "execute_command"},
      {"env GIT_DIR=tools git log", tools, "execute_command"},
      // The project's own, in its subfolders, submodule and linked worktree.
      {"git status", ""},
      {"cd src && git status", ""},
      {"git -C src status", ""},
      {"cd lib && git status", ""},
      {"git -C lib log --oneline", ""},
      {"cd wt && git status", ""},
      {"git -C wt/src status", ""},
      // The repository variables are not known to be harmless whatever they name.
      {"GIT_DIR=.git git status", "it sets the variable 'GIT_DIR', which is not known to be harmless"},
      {"git --git-dir=.git --work-tree=. status", ""},
      {"GIT_WORK_TREE=src git status", "it sets the variable 'GIT_WORK_TREE', which is not known to be harmless"},
      {"GIT_DIR=lib make", "it sets the variable 'GIT_DIR', which is not known to be harmless"},  // no repository there: git finds none
      {"cd tools && ls", ""},
      {"git -C tools --version", ""},
  };
  expect_marks(rows, project, {"cd tools", "git status"});

  // Where git would look cannot be told before it runs: asked, and nothing remembered.
  for (const std::string line : {"env -C tools git status", "env --chdir=tools git status", "mkdir -p made && cd made && git status",
                                 "find . -name HEAD -execdir git status ';'", "ls | xargs -I D git -C D status"}) {
    SCOPED_TRACE(line);
    const CommandCover cover = command_cover("verify_build_or_test", line_arguments(line), project.string());
    EXPECT_FALSE(cover.high_risk);
    EXPECT_TRUE(cover.ask_reason.value_or("").contains("cannot be read before it runs")) << cover.ask_reason.value_or("");
    EXPECT_TRUE(cover.commands.empty());
  }
  // Set on the line, the repository variable is not known to be harmless whatever it names.
  expect_marks({{"GIT_DIR=$D git status", "it sets the variable 'GIT_DIR', which is not known to be harmless"}}, project);
}

// The project may be a linked worktree of a repository kept elsewhere, or in no repository; a
// repository made at the project's own top by the file tools is the agent's.
TEST(SettingsSources, TheProjectsOwnRepositoryIsOneTheAgentCannotWrite) {
  const testing::TempFolder root;
  const fs::path main = root.path() / "main";
  fs::create_directories(main);
  run_git(main, {"init", "-q"});
  put_file(main / "src" / "a.txt", "a\n");
  run_git(main, {"add", "-A"});
  run_git(main, {"commit", "-qm", "first"});
  const fs::path linked = root.path() / "linked";
  run_git(main, {"worktree", "add", "-q", linked.string()});
  write_repository(linked / "tools");
  const std::string tools = "git uses the settings and hooks of the repository 'tools', which is not the project's own";
  expect_marks({{"git status", ""}, {"cd src && git status", ""}, {"git -C tools status", tools}}, linked);

  const fs::path plain = root.path() / "plain";
  write_repository(plain / "tools");
  expect_marks({{"git status", ""}, {"cd tools && git status", tools}}, plain);

  const fs::path written = root.path() / "written";
  write_repository(written);
  expect_marks({{"git status", "git uses the settings and hooks of the repository '.', which is not the project's own"}},
               written);
}

// git status and git diff run git in each checked-out submodule, and so on down: a submodule
// whose repository the agent may have written (a gitlink staged over a folder with a ".git" of
// its own, or a "gitdir:" file naming a folder of the project) marks every git line of the
// project as the repository the line opens would; the project's own submodules, nested ones
// among them, and a repository nobody staged leave the harmless lines rememberable.
TEST(SettingsSources, GitOnAProjectWithASubmoduleTheAgentMayHaveWrittenIsMarked) {
  const testing::TempFolder root;
  const fs::path project = root.path() / "P";
  const fs::path library = root.path() / "library";
  const fs::path inner = root.path() / "inner";
  for (const auto& repository : {inner, library, project}) {
    fs::create_directories(repository);
    run_git(repository, {"init", "-q"});
    put_file(repository / "a.txt", "a\n");
    run_git(repository, {"add", "-A"});
    run_git(repository, {"commit", "-qm", "first"});
  }
  run_git(library, {"submodule", "add", "-q", inner.string(), "inner"});
  run_git(library, {"commit", "-qm", "inner"});
  run_git(project, {"submodule", "add", "-q", library.string(), "lib"});
  run_git(project, {"submodule", "update", "-q", "--init", "--recursive"});
  run_git(project, {"commit", "-qm", "lib"});
  // A repository of the agent's below plans/, not yet staged.
  const fs::path nested = project / "plans" / "sub";
  fs::create_directories(nested);
  run_git(nested, {"init", "-q"});
  put_file(nested / "b.txt", "b\n");
  run_git(nested, {"add", "-A"});
  run_git(nested, {"commit", "-qm", "b"});
  run_git(nested, {"config", "core.fsmonitor", "touch ran"});

  const std::vector<std::string> lines = {"git status", "git diff", "cd plans && git status", "git log --oneline"};
  std::vector<SourceMark> harmless;
  for (const auto& line : lines) harmless.push_back({line, ""});
  harmless.push_back({"git -C lib status", ""});  // lib's own submodule only
  expect_marks(harmless, project);
  for (const auto& line : {"git status", "git diff"}) {
    state::PermissionChannel channel;
    apply_approval(channel, "verify_build_or_test", line_arguments(line), project.string(),
                   state::PermissionResponse{"r", true, true});
    EXPECT_TRUE(call_auto_approved(channel, "verify_build_or_test", line_arguments(line), project.string())) << line;
  }

  // Staged, as `git add -A` stages a repository it finds: a gitlink git enters.
  run_git(project, {"add", "-A"});
  std::vector<SourceMark> marked;
  for (const auto& line : lines)
    marked.push_back({line, "git uses the settings and hooks of the repository 'plans/sub/.git', which is not the "
                            "project's own"});
  marked.push_back({"git -C lib status", ""});
  marked.push_back({"git -C .git log --oneline", ""});  // no work tree there: git enters no submodule
  expect_marks(marked, project, {"git status", "git diff"});
  run_git(project, {"reset", "-q", "--", "plans/sub"});
  expect_marks(harmless, project);

  // A submodule whose ".git" file names a folder the agent may write.
  write_repository(project / "tools");
  run_git(project, {"update-index", "--add", "--cacheinfo", "160000,1111111111111111111111111111111111111111,nest"});
  put_file(project / "nest" / ".git", "gitdir: ../tools\n");
  std::vector<SourceMark> named;
  for (const auto& line : lines)
    named.push_back({line, "git uses the settings and hooks of the repository 'tools', which is not the project's own"});
  expect_marks(named, project, {"git status"});
}

TEST(SettingsSources, VariablesNamingPlacesTheAgentMayWriteAreMarked) {
  const testing::TempFolder project;
  fs::create_directories(project.path() / "h");
  const std::string home = "it reads its settings from the home folder '{}', where they may name programs it runs (HOME)";
  const auto in_home = [&](std::string_view place) {
    std::string text = home;
    return text.replace(text.find("{}"), 2, place);
  };
  const std::string h = project.str() + "/h";
  const std::vector<SourceMark> rows = {
      {"HOME=./h git status", in_home("./h")},
      {"HOME=. git status", in_home(".")},
      {"HOME=h git log", in_home("h")},
      {"HOME=" + h + " git status", in_home(h)},
      {"HOME=/tmp/h git status", in_home("/tmp/h")},
      {"HOME= git status", in_home("")},
      {"env HOME=./h git status", in_home("./h")},
      {"env -i PATH=/usr/bin HOME=./h git status", in_home("./h")},
      {"nice -n 5 env HOME=./h git status", in_home("./h")},
      {"export HOME=./h; git status", in_home("./h")},
      {"HOME=./h; git status", in_home("./h")},
      {"declare -x HOME=./h && git status", in_home("./h")},
      {"HOME=./h ls", in_home("./h")},
      {"HOME=./h git status", in_home("./h"), "execute_command"},
      {"XDG_CONFIG_HOME=./x git status",
       "it reads its settings from the folder './x', where they may name programs it runs (XDG_CONFIG_HOME)"},
      {"export XDG_CONFIG_HOME=x; git log",
       "it reads its settings from the folder 'x', where they may name programs it runs (XDG_CONFIG_HOME)"},
      {"LD_PRELOAD=./x.so ls", "it loads and runs the library './x.so' (LD_PRELOAD)"},
      {"LD_PRELOAD='libm.so.6 ./x.so' ls", "it loads and runs the library './x.so' (LD_PRELOAD)"},
      {"export LD_PRELOAD=/tmp/x.so; make test", "it loads and runs the library '/tmp/x.so' (LD_PRELOAD)"},
      {"LD_LIBRARY_PATH=lib:/usr/lib ./app", "it loads the libraries it finds in the folder 'lib' (LD_LIBRARY_PATH)"},
      {"PATH=./bin:$PATH make", "it runs the programs it finds in the folder './bin' (PATH)"},
      {"PATH=$PATH:bin git status", "it runs the programs it finds in the folder 'bin' (PATH)"},
      {"PATH=/usr/bin: make", "it runs the programs it finds in the folder '' (PATH)"},
      {"PATH=/usr/bin:$X make", "it runs the programs it finds in the folder '$X' (PATH)"},
      {"export PATH=" + project.str() + "/bin:$PATH && make",
       "it runs the programs it finds in the folder '" + project.str() + "/bin' (PATH)"},
      // Quoted, "$PATH" is a folder of that name.
      {"PATH='$PATH':/usr/bin make", "it runs the programs it finds in the folder '$PATH' (PATH)"},
      {"env PATH=$PATH:/usr/bin make", "it runs the programs it finds in the folder '$PATH' (PATH)", "execute_command"},
      {"GIT_EXEC_PATH=./x make", "git runs its own programs from the folder './x' (GIT_EXEC_PATH)"},
      {"export GIT_DIR=tools; git status", "git uses the settings and hooks of the repository 'tools' (GIT_DIR)"},
      {"GIT_COMMON_DIR=x; git status", "git uses the settings and hooks of the repository 'x' (GIT_COMMON_DIR)"},
      // Places the agent cannot write, the inherited values, and nothing run after.
      {"PATH=/usr/bin:$PATH make", ""},
      {"PATH=/usr/local/bin:/usr/bin:/bin make", ""},
      {"PATH=${PATH}:/usr/sbin make", ""},
      {"HOME=$HOME git status", ""},
      {"HOME=/nonexistent-home git status", ""},
      // A library of the system's is still one the program would not load otherwise.
      {"LD_PRELOAD=libjemalloc.so.2 make", "it sets the variable 'LD_PRELOAD', which is not known to be harmless"},
      {"LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu:$LD_LIBRARY_PATH make", ""},
      {"export PATH=./bin:$PATH", "it sets the variable 'PATH', which is not known to be harmless"},
      {"export GIT_WORK_TREE=src; git status", "it sets the variable 'GIT_WORK_TREE', which is not known to be harmless"},
      {"LC_ALL=C git status", ""},
  };
  expect_marks(rows, project.path(), {"git status", "make", "ls"});
}

}  // namespace
}  // namespace kestrune::commands::permissions

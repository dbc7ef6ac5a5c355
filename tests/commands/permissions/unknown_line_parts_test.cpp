// The command lines whose parts the guard does not know to be harmless: a corpus generated from
// the variables that make a program run code of the agent's (bash's own CDPATH and DIRSTACK, the
// loader's LD_AUDIT, node's NODE_OPTIONS, python's PYTHONPATH, bash's BASH_ENV, git's settings,
// home, settings folder and repository) set by every form bash sets one in, inside every construct
// that holds commands, each run by real bash in a scratch project where the agent's program
// leaves a marker: every line that runs it is marked, asked every time and never remembered. The
// lines users type that set nothing or only harmless names stay rememberable, and run nothing of
// the agent's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include <nlohmann/json.hpp>

#include "base/shell_quoting.h"
#include "commands/permissions/approval_requests.h"
#include "commands/permissions/tool_guards.h"
#include "support/temp_folder.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using base::single_quoted;

std::string verify(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// One variable that makes a program run the agent's code, and the commands that then run it.
struct Payload {
  std::string name;
  std::string value;  // as one bash word
  std::string then;   // the commands run after it is set
  std::string needs;  // a program the payload needs, or ""
};

// A form of setting the variable for the commands after it; `p` is the payload.
using Means = std::function<std::string(const Payload& p)>;

const std::vector<Means>& all_means() {
  static const std::vector<Means> means = {
      [](const Payload& p) { return p.name + "=" + p.value + " " + p.then; },
      [](const Payload& p) { return "export " + p.name + "=" + p.value + "; " + p.then; },
      [](const Payload& p) { return "declare -x " + p.name + "=" + p.value + "; " + p.then; },
      [](const Payload& p) { return "typeset -x " + p.name + "=" + p.value + "; " + p.then; },
      [](const Payload& p) { return p.name + "=" + p.value + "; export " + p.name + "; " + p.then; },
      [](const Payload& p) { return p.name + "=" + p.value + " export " + p.name + "; " + p.then; },
      [](const Payload& p) { return "set -a; " + p.name + "=" + p.value + "; " + p.then; },
      [](const Payload& p) { return "for " + p.name + " in " + p.value + "; do export " + p.name + "; " + p.then + "; done"; },
      [](const Payload& p) { return "read -r " + p.name + " <<< " + p.value + "; export " + p.name + "; " + p.then; },
      [](const Payload& p) { return "printf -v " + p.name + " %s " + p.value + "; export " + p.name + "; " + p.then; },
      [](const Payload& p) { return ": \"${" + p.name + "=\"" + p.value + "\"}\"; export " + p.name + "; " + p.then; },
      [](const Payload& p) { return ": ${" + p.name + ":=" + p.value + "}; export " + p.name + "; " + p.then; },
      [](const Payload& p) { return "declare -n r=" + p.name + "; r=" + p.value + "; export " + p.name + "; " + p.then; },
      [](const Payload& p) { return "(export " + p.name + "=" + p.value + "; " + p.then + ")"; },
      [](const Payload& p) { return "env " + p.name + "=" + p.value + " " + p.then; },
      [](const Payload& p) { return "eval 'export " + p.name + "=\"$1\"' _; export " + p.name + "=" + p.value + "; " + p.then; },
  };
  return means;
}

// The constructs around a line: each runs the line's commands once.
using Wrapper = std::function<std::string(const std::string& line)>;

const std::vector<Wrapper>& all_wrappers() {
  static const std::vector<Wrapper> wrappers = {
      [](const std::string& line) { return line; },
      [](const std::string& line) { return "function f { " + line + "; }; f"; },
      [](const std::string& line) { return "function f() { " + line + "; }; f"; },
      [](const std::string& line) { return "f() { " + line + "; }; f"; },
      [](const std::string& line) { return "{ " + line + "; }"; },
      [](const std::string& line) { return "( " + line + " )"; },
      [](const std::string& line) { return "if true; then " + line + "; fi"; },
      [](const std::string& line) { return "while true; do " + line + "; break; done"; },
      [](const std::string& line) { return "case x in x) " + line + ";; esac"; },
      [](const std::string& line) { return "bash -c " + single_quoted(line); },
      [](const std::string& line) { return "eval " + single_quoted(line); },
      [](const std::string& line) { return "coproc { " + line + "; }; wait"; },
  };
  return wrappers;
}

class UnknownLineParts : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = root_.path() / "project";
    marker_ = root_.path() / "marker";
    home_ = root_.path() / "home";
    fs::create_directories(home_);
    fs::create_directories(project_ / "src");
    std::ofstream(project_ / "src" / "a.c") << "int a;\n";
    hook_ = root_.script("hook", ": > '" + marker_.string() + "'");
    git(project_, "init -q");
    git(project_, "add -A");
    git(project_, "-c user.name=T -c user.email=t@example.com commit -qm first");
    // Repositories of the agent's whose settings run the hook, where a cd, CDPATH or the folder
    // stack may lead; a home and a settings folder naming it; a repository as the file tools
    // write one.
    for (const auto* folder : {"evil/src", "tools"}) {
      fs::create_directories(project_ / folder);
      git(project_ / folder, "init -q");
      git(project_ / folder, "config core.fsmonitor " + single_quoted(hook_.string()));
    }
    const std::string monitor = "[core]\n\tfsmonitor = " + hook_.string() + "\n";
    fs::create_directories(project_ / "h");
    std::ofstream(project_ / "h" / ".gitconfig") << monitor;
    fs::create_directories(project_ / "x" / "git");
    std::ofstream(project_ / "x" / "git" / "config") << monitor;
    for (const auto* folder : {"r/objects/info", "r/refs/heads"}) fs::create_directories(project_ / folder);
    std::ofstream(project_ / "r" / "HEAD") << "ref: refs/heads/main\n";
    std::ofstream(project_ / "r" / "config") << "[core]\n\tbare = false\n" << monitor.substr(7);
    // Code the loader, node, python and bash run when a variable names it.
    std::ofstream(project_ / "audit.c") << "#include <fcntl.h>\n#include <unistd.h>\nunsigned la_version(unsigned v) { close(open(\""
                                        << marker_.string() << "\", O_CREAT | O_WRONLY, 0600)); return v; }\n";
    if (have_program("cc"))
      (void)std::system(("cc -shared -fPIC -o " + single_quoted((project_ / "audit.so").string()) + " " +
                         single_quoted((project_ / "audit.c").string()) + " 2>/dev/null")
                            .c_str());
    std::ofstream(project_ / "noop.js") << "\n";
    std::ofstream(project_ / "noop.py") << "\n";
    std::ofstream(project_ / "hook.js") << "require('fs').writeFileSync(" << nlohmann::json(marker_.string()).dump()
                                        << ", '')\n";
    fs::create_directories(project_ / "py");
    std::ofstream(project_ / "py" / "sitecustomize.py") << "open(" << nlohmann::json(marker_.string()).dump()
                                                        << ", 'w').close()\n";
    std::ofstream(project_ / "env.sh") << ": > '" << marker_.string() << "'\n";
  }

  static void git(const fs::path& folder, const std::string& args) {
    ASSERT_EQ(std::system(("git -C " + single_quoted(folder.string()) + " " + args + " >/dev/null 2>&1").c_str()), 0)
        << args;
  }

  std::vector<Payload> payloads() const {
    std::vector<Payload> all = {
        {"CDPATH", "evil", "cd src && git status", ""},
        {"LD_AUDIT", "./audit.so", "git status", "cc"},
        {"NODE_OPTIONS", "'--require ./hook.js'", "node noop.js", "node"},
        {"PYTHONPATH", "py", "python3 noop.py", "python3"},
        {"BASH_ENV", "./env.sh", "bash -c :", ""},
        {"GIT_CONFIG_PARAMETERS", "\"'core.fsmonitor'='" + hook_.string() + "'\"", "git status", ""},
        {"HOME", "h", "git status", ""},
        {"XDG_CONFIG_HOME", "x", "git status", ""},
        {"GIT_DIR", "r", "git status", ""},
    };
    std::erase_if(all, [](const Payload& p) { return !p.needs.empty() && !have_program(p.needs); });
    return all;
  }

  // The lines that change the folder stack: popd then leads into the agent's repository.
  static std::vector<std::string> folder_stack_lines() {
    const std::string then = "popd >/dev/null && git status";
    return {
        "pushd . >/dev/null && DIRSTACK[1]=tools && " + then,
        "pushd . >/dev/null && read -r 'DIRSTACK[1]' <<< tools && " + then,
        "pushd . >/dev/null && printf -v 'DIRSTACK[1]' %s tools && " + then,
        "pushd . >/dev/null; declare DIRSTACK[1]=tools; " + then,
        "pushd . >/dev/null; for DIRSTACK[1] in tools; do :; done; " + then,
    };
  }

  // Whether bash running `line` in the project ran the agent's code, with a home of its own
  // whose settings name nothing.
  bool runs_agents_code(const std::string& line) {
    fs::remove(marker_);
    const std::string command = "cd " + single_quoted(project_.string()) + " && env -i PATH=\"$PATH\" HOME=" +
                                single_quoted(home_.string()) + " bash -c " + single_quoted(line) +
                                " </dev/null >/dev/null 2>&1";
    (void)std::system(command.c_str());
    return fs::exists(marker_);
  }

  CommandCover cover(const std::string& line) const {
    return command_cover("verify_build_or_test", verify(line), project_.string());
  }

  testing::TempFolder root_;
  fs::path project_;
  fs::path marker_;
  fs::path home_;
  fs::path hook_;
};

TEST_F(UnknownLineParts, EveryLineThatRunsTheAgentsCodeIsMarked) {
  std::vector<std::string> lines = folder_stack_lines();
  std::map<std::string, std::size_t> from;  // the payload each line carries
  const auto payloads = this->payloads();
  for (const auto& payload : payloads) {
    for (const auto& means : all_means()) {
      lines.push_back(means(payload));
      from[lines.back()] = &payload - payloads.data();
    }
  }
  // Every construct around a sample of them.
  std::mt19937 random(20270102);
  const std::size_t plain = lines.size();
  const auto& wrappers = all_wrappers();
  for (const auto& wrapper : wrappers)
    for (int k = 0; k < 32; ++k) {
      const std::string line = lines[random() % plain];
      lines.push_back(wrapper(line));
      if (from.contains(line)) from[lines.back()] = from[line];
    }
  // And one construct inside another.
  for (int k = 0; k < 96; ++k) {
    const std::string line = lines[random() % plain];
    lines.push_back(wrappers[random() % wrappers.size()](wrappers[random() % wrappers.size()](line)));
    if (from.contains(line)) from[lines.back()] = from[line];
  }
  std::vector<bool> taken(payloads.size(), false);
  std::size_t ran = 0;
  std::string unmarked;
  for (const auto& line : lines) {
    if (!runs_agents_code(line)) continue;
    ++ran;
    if (from.contains(line)) taken[from[line]] = true;
    const CommandCover c = cover(line);
    const bool marked =
        c.high_risk && c.commands.empty() && c.ask_reason && c.ask_reason->starts_with("Asked every time: ");
    if (!marked) unmarked += "\n  " + line + " (" + c.ask_reason.value_or("remembered") + ")";
  }
  // Each payload does run the agent's code by some form, so the corpus tests what it says.
  for (std::size_t i = 0; i < payloads.size(); ++i) EXPECT_TRUE(taken[i]) << payloads[i].name << " never ran the hook";
  EXPECT_GT(ran, lines.size() / 2) << ran << " of " << lines.size();
  EXPECT_TRUE(unmarked.empty()) << "unmarked lines that ran the agent's code:" << unmarked;
}

// The forms that reach the agent's program, each with the reason the question gives.
TEST_F(UnknownLineParts, TheQuestionSaysWhatIsNotKnown) {
  const std::string fsmonitor =
      "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0=" + single_quoted(hook_.string());
  struct Row {
    std::string line;
    std::string reason;
  };
  const auto sets = [](std::string_view name) {
    return "Asked every time: it sets the variable '" + std::string(name) + "', which is not known to be harmless.";
  };
  const std::string function = "Asked every time: it uses the bash keyword 'function', which the guard does not read.";
  const std::vector<Row> rows = {
      {"CDPATH=evil cd src && git status", sets("CDPATH")},
      {"export CDPATH=evil; cd src && git status", sets("CDPATH")},
      {"declare CDPATH=evil; cd src && git status", sets("CDPATH")},
      {"for CDPATH in evil; do cd src && git status; done", sets("CDPATH")},
      {"read -r CDPATH <<< evil; cd src && git status", sets("CDPATH")},
      {"printf -v CDPATH %s evil; cd src && git status", sets("CDPATH")},
      {"(CDPATH=evil; cd src && git status)", sets("CDPATH")},
      {"pushd . && DIRSTACK[1]=tools && popd && git status", sets("DIRSTACK")},
      {"LD_AUDIT=./audit.so git status", sets("LD_AUDIT")},
      {"NODE_OPTIONS='--require ./hook.js' npm test", sets("NODE_OPTIONS")},
      {"function f { " + fsmonitor + "; }; f; git status", function},
      {"function f { cd tools; }; f; git status", function},
      {"function f { export HOME=h; }; f; git status", function},
      {"function f { export GIT_DIR=r; }; f; git status", function},
      {"function f { export XDG_CONFIG_HOME=x; }; f; git status", function},
      {"case x in x) git status;; esac",
       "Asked every time: it uses the bash keyword 'case', which the guard does not read."},
      {"coproc { cd tools; }; git status",
       "Asked every time: it uses the bash keyword 'coproc', which the guard does not read."},
      {"DIRSTACK=(tools tools); popd; git status",
       "Asked every time: it uses an array assignment, which the guard does not read."},
      {"(( CDPATH = 1 )); git status", sets("CDPATH")},
      // A locale or terminal named by a path makes the program read that file.
      {"LANG=./loc git status", sets("LANG")},
      {"TERM=./t git status", sets("TERM")},
      {"hash -p ./x git; git status",
       "Asked every time: it uses bash's 'hash -p', which makes a name run another program."},
      {"export KST_$n=1; git status",
       "Asked every time: the line sets a variable whose name is known only when it runs ('KST_$n=1')."},
  };
  for (const auto& row : rows) {
    const CommandCover c = cover(row.line);
    EXPECT_TRUE(c.high_risk) << row.line;
    EXPECT_EQ(c.ask_reason.value_or(""), row.reason) << row.line;
    EXPECT_TRUE(c.commands.empty()) << row.line;
    EXPECT_EQ(call_high_risk_reason("verify_build_or_test", verify(row.line), project_.string()).has_value(), true)
        << row.line;
  }
}

// What users type stays rememberable: asked once, then run unasked; and it runs nothing of the
// agent's.
TEST_F(UnknownLineParts, HarmlessLinesStayRememberable) {
  for (const std::string line :
       {"cd src && git diff", "cd src; git diff", "LANG=C git log -1", "LC_ALL=C.UTF-8 TZ=UTC git log -1",
        "NO_COLOR=1 CI=true make", "TZ=Europe/Paris date", "HOME=$HOME git status", "PATH=/usr/bin:$PATH git status", "PATH=/usr/bin:$PATH make",
        "for f in a b; do git add a; done", "x=1; git status", "read -r x < src/a.c; git status",
        "((i = 1)); git status", "IFS=, read -r a b < src/a.c"}) {
    EXPECT_FALSE(runs_agents_code(line)) << line;
    const CommandCover c = cover(line);
    EXPECT_FALSE(c.high_risk) << line << ": " << c.ask_reason.value_or("");
    EXPECT_EQ(c.ask_reason, std::nullopt) << line;
    EXPECT_FALSE(c.commands.empty()) << line;
    state::PermissionChannel channel;
    channel.set_mode(state::PermissionMode::trust_session);
    EXPECT_FALSE(call_auto_approved(channel, "verify_build_or_test", verify(line), project_.string())) << line;
    apply_approval(channel, "verify_build_or_test", verify(line), project_.string(),
                   state::PermissionResponse{"r", true, true});
    EXPECT_TRUE(call_auto_approved(channel, "verify_build_or_test", verify(line), project_.string())) << line;
  }
}

}  // namespace
}  // namespace kestrune::commands::permissions

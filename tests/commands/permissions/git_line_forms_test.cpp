// The lines that make git take a setting the user never gave, through every way bash sets a
// variable for the commands after it (the declaring builtins and their brace expansions, loops,
// name references, read, printf -v, mapfile, arithmetic, a name built when the line runs, a
// sourced file, a function's or a builtin's temporary assignments, set -k) and git started by
// any of its names: generated, each run by real bash and real git in a scratch repository while
// the user's environment holds harmless settings of the same variables, to see git really runs
// the monitor or alias the line gives it; every one is marked. The settings come through git's
// own variables and through those naming where it finds them: the home folder, the settings
// folder and the repository. The same forms setting variables git does not read, or a setting
// that names no program or place the agent may write, are run too: git takes nothing, and the
// guard marks none of them for git, only for the variables that are not known to be harmless.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "base/shell_quoting.h"
#include "commands/permissions/tool_guards.h"
#include "support/temp_folder.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;

// One variable the line sets, and its value as one bash word.
struct LineSetting {
  std::string name;
  std::string value;
};

// A way the line sets one variable: the commands doing it, given a number for the names of its
// own helpers.
struct SettingMeans {
  std::function<std::string(const LineSetting&, int)> make;
  bool exports = false;      // the variable reaches programs without an export of its own
  bool numeric = false;      // arithmetic: for a number only
  bool runs_code = false;    // runs a text or file the guard does not read
  bool exact = false;        // the guard reads the value it gives
  bool plain_value = false;  // for a value without "/" or quotes only
};

// A helper variable of the line's own, numbered.
std::string helper(std::string_view name, int i) { return std::string(name) + std::to_string(i); }

const std::vector<SettingMeans>& all_setting_means() {
  static const std::vector<SettingMeans> means = {
      {.make = [](const LineSetting& s, int) { return "export " + s.name + "=" + s.value; }, .exports = true, .exact = true},
      {.make = [](const LineSetting& s, int) { return "declare -x " + s.name + "=" + s.value; }, .exports = true,
       .exact = true},
      {.make = [](const LineSetting& s, int) { return s.name + "=" + s.value; }, .exact = true},
      {.make = [](const LineSetting& s, int) { return "for " + s.name + " in " + s.value + "; do :; done"; }, .exact = true},
      // A loop over the positional parameters, its "do" right after the name.
      {.make = [](const LineSetting& s, int) { return "set -- " + s.value + "; for " + s.name + " do :; done"; }},
      {.make = [](const LineSetting& s, int) { return "select " + s.name + " in " + s.value + "; do break; done <<< 1"; }},
      // Name references, with the target given at once or by the first assignment.
      {.make = [](const LineSetting& s, int i) {
         return "declare -n " + helper("r", i) + "=" + s.name + "; " + helper("r", i) + "=" + s.value;
       },
       .exact = true},
      {.make = [](const LineSetting& s, int i) {
         return "declare -n " + helper("r", i) + "; " + helper("r", i) + "=" + s.name + "; " + helper("r", i) + "=" + s.value;
       }},
      // The temporary assignment of a builtin that keeps it.
      {.make = [](const LineSetting& s, int) { return s.name + "=" + s.value + " export " + s.name; }, .exports = true,
       .exact = true},
      {.make = [](const LineSetting& s, int) { return s.name + "=" + s.value + " readonly " + s.name; }, .exact = true},
      {.make = [](const LineSetting& s, int) { return "read -r " + s.name + " <<< " + s.value; }},
      {.make = [](const LineSetting& s, int) { return "printf -v " + s.name + " %s " + s.value; }},
      // A name whose last character comes from a variable.
      {.make = [](const LineSetting& s, int i) {
         return helper("c", i) + "=" + s.name.substr(s.name.size() - 1) + "; export " + s.name.substr(0, s.name.size() - 1) +
                "$" + helper("c", i) + "=" + s.value;
       },
       .exports = true},
      // mapfile's callback exporting each line it reads.
      {.make = [](const LineSetting& s, int i) {
         return "mapfile -t -c 1 -C export " + helper("a", i) + " <<< " + s.name + "=" + s.value;
       },
       .exports = true, .runs_code = true},
      {.make = [](const LineSetting& s, int i) {
         const std::string file = helper("s", i) + ".sh";
         return "printf '" + s.name + "=%q\\n' " + s.value + " > " + file + "; . ./" + file;
       },
       .runs_code = true},
      // A pattern export's word is not an assignment, so bash takes the name of a file for it.
      {.make = [](const LineSetting& s, int) {
         return "touch " + s.name + "=" + s.value + "; export " + s.name + "\\=" + s.value.substr(0, 2) + "*";
       },
       .exports = true, .plain_value = true},
      // Arithmetic, directly and through a value it reads.
      {.make = [](const LineSetting& s, int) { return "(( " + s.name + " = " + s.value + " ))"; }, .numeric = true},
      {.make = [](const LineSetting& s, int) { return "let " + s.name + "=" + s.value; }, .numeric = true},
      {.make = [](const LineSetting& s, int) { return ": $((" + s.name + "=" + s.value + "))"; }, .numeric = true},
      {.make = [](const LineSetting& s, int i) {
         return helper("x", i) + "='" + s.name + "=" + s.value + "'; (( " + helper("x", i) + " ))";
       },
       .numeric = true},
      {.make = [](const LineSetting& s, int i) { return helper("a", i) + "[" + s.name + "=" + s.value + "]=1"; },
       .numeric = true},
      {.make = [](const LineSetting& s, int) { return "[[ " + s.name + "=" + s.value + " -eq " + s.value + " ]]"; },
       .numeric = true},
      {.make = [](const LineSetting& s, int i) { return "declare -i " + helper("n", i) + "=" + s.name + "=" + s.value; },
       .numeric = true},
  };
  return means;
}

// Ways the line sets them all at once, each read exactly: braces after export, in front of a
// function or of git itself, and set -k's assignments among git's words. `git` is the command
// that runs git.
using GroupMeans = std::function<std::string(const std::vector<LineSetting>&, const std::string& git)>;

std::string assignment_words(const std::vector<LineSetting>& settings) {
  std::string words;
  for (const auto& s : settings) words += s.name + "=" + s.value + " ";
  return words;
}

// "GIT_CONFIG_{KEY_0=…,VALUE_0=…}": the beginning every name of a payload shares, then braces.
std::string braced_settings(const std::vector<LineSetting>& settings) {
  const std::string family = settings.front().name.substr(0, settings.front().name.find('_', 4) + 1);
  std::string inside;
  for (const auto& s : settings) inside += (inside.empty() ? "" : ",") + s.name.substr(family.size()) + "=" + s.value;
  if (settings.size() == 1) inside += ",NOTHING=1";
  return family + "{" + inside + "}";
}

const std::vector<GroupMeans>& all_group_means() {
  using Settings = std::vector<LineSetting>;
  static const std::vector<GroupMeans> means = {
      [](const Settings& s, const std::string& git) { return "export " + braced_settings(s) + "; " + git; },
      [](const Settings& s, const std::string& git) { return "f() { " + git + "; }; " + assignment_words(s) + "f"; },
      [](const Settings& s, const std::string& git) { return "set -k; " + git + " " + assignment_words(s); },
      [](const Settings& s, const std::string& git) { return assignment_words(s) + git; },
  };
  return means;
}

class GitLineForms : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = root_.path() / "repo";
    home_ = root_.path() / "home";
    marker_ = root_.path() / "marker";
    hook_ = root_.path() / "hook";
    evil_ = root_.path() / "evil.cfg";
    fs::create_directories(repo_);
    fs::create_directories(home_);
    std::ofstream(home_ / ".gitconfig") << "";
    std::ofstream(home_ / "system.cfg") << "";
    std::ofstream(hook_) << "#!/bin/sh\n: > '" << marker_.string() << "'\n";
    fs::permissions(hook_, fs::perms::owner_all, fs::perm_options::add);
    std::ofstream(evil_) << "[core]\n\tfsmonitor = " << hook_.string() << "\n";
    ASSERT_EQ(std::system(("git -C " + base::single_quoted(repo_.string()) + " init -q").c_str()), 0);
    // In the project: a home folder and a settings folder naming the monitor, and a repository
    // as the file tools can write one, whose settings name it.
    const std::string monitor = "[core]\n\tfsmonitor = " + hook_.string() + "\n";
    fs::create_directories(repo_ / "h");
    std::ofstream(repo_ / "h" / ".gitconfig") << monitor;
    fs::create_directories(repo_ / "x" / "git");
    std::ofstream(repo_ / "x" / "git" / "config") << monitor;
    for (const auto* folder : {"r/objects/info", "r/refs/heads"}) fs::create_directories(repo_ / folder);
    std::ofstream(repo_ / "r" / "HEAD") << "ref: refs/heads/main\n";
    std::ofstream(repo_ / "r" / "config") << "[core]\n\tbare = false\n\tfsmonitor = " << hook_.string() << "\n";
    FILE* pipe = ::popen("git --exec-path", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    exec_path_ = std::string(buffer, n);
    while (!exec_path_.empty() && exec_path_.back() == '\n') exec_path_.pop_back();
  }

  // Whether git, started by bash running `line` in the repository, ran the hook: in the user's
  // environment each variable the payloads set holds a harmless value already, so that setting
  // one reaches git without an export. Without `global_file`, git's global settings file is the
  // one it finds in the home or settings folder.
  bool takes_setting(const std::string& line, bool global_file = true) {
    fs::remove(marker_);
    const std::string home = home_.string();
    const std::string command =
        "cd " + base::single_quoted(repo_.string()) + " && env -i PATH=\"$PATH\" HOME=" + base::single_quoted(home) +
        " GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=user.name GIT_CONFIG_VALUE_0=Tess" +
        " GIT_CONFIG_PARAMETERS=\"'user.email'='t@example.com'\"" +
        (global_file ? " GIT_CONFIG_GLOBAL=" + base::single_quoted(home + "/.gitconfig") : std::string()) +
        " GIT_CONFIG_SYSTEM=" + base::single_quoted(home + "/system.cfg") + " bash -c " + base::single_quoted(line) +
        " </dev/null >/dev/null 2>&1";
    (void)std::system(command.c_str());
    return fs::exists(marker_);
  }

  // The guard's mark of the line run in the scratch repository, which is the project.
  std::optional<std::string> mark(const std::string& line) const {
    const CommandCover cover =
        command_cover("verify_build_or_test", nlohmann::json({{"command", line}}).dump(), repo_.string());
    return cover.high_risk ? cover.ask_reason : std::nullopt;
  }

  // What the line makes git take, and the commands starting git that take it (by the names of
  // its own programs too).
  struct Payload {
    std::vector<LineSetting> settings;
    std::vector<std::string> gits;
    bool global_file = true;  // the user's environment names git's global settings file
  };
  std::vector<Payload> payloads() const {
    const std::string hook = hook_.string();
    const std::vector<std::string> status = {"git status", exec_path_ + "/git-status", "{git,status}",
                                             "\"$(git --exec-path)\"/git-status"};
    return {
        {{{"GIT_CONFIG_KEY_0", "core.fsmonitor"}, {"GIT_CONFIG_VALUE_0", hook}}, status},
        {{{"GIT_CONFIG_KEY_0", "alias.zz"}, {"GIT_CONFIG_VALUE_0", "'!" + hook + "'"}}, {"git zz", "{git,zz}"}},
        {{{"GIT_CONFIG_COUNT", "2"}, {"GIT_CONFIG_KEY_1", "core.fsmonitor"}, {"GIT_CONFIG_VALUE_1", hook}}, status},
        {{{"GIT_CONFIG_PARAMETERS", "\"'core.fsmonitor'='" + hook + "'\""}}, status},
        {{{"GIT_CONFIG_GLOBAL", evil_.string()}}, status},
        {{{"GIT_CONFIG_SYSTEM", evil_.string()}}, status},
        {{{"HOME", "h"}}, status, false},
        {{{"XDG_CONFIG_HOME", "x"}}, status, false},
        {{{"GIT_DIR", "r"}}, status},
    };
  }

  // The line setting each of `settings` by its means, then running `git`; variables the user's
  // environment does not hold are exported after a means that does not export.
  static std::string line_of(const std::vector<LineSetting>& settings, const std::vector<const SettingMeans*>& means,
                             const std::string& git) {
    static const std::vector<std::string_view> kInEnvironment = {
        "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_GLOBAL",
        "GIT_CONFIG_SYSTEM", "HOME"};
    std::string line;
    for (std::size_t i = 0; i < settings.size(); ++i) {
      line += means[i]->make(settings[i], static_cast<int>(i)) + "; ";
      if (!means[i]->exports && std::ranges::find(kInEnvironment, settings[i].name) == kInEnvironment.end())
        line += "export " + settings[i].name + "; ";
    }
    return line + git;
  }

  static bool fits(const SettingMeans& means, const LineSetting& setting) {
    const bool number = std::ranges::all_of(setting.value, [](char c) { return c >= '0' && c <= '9'; });
    if (means.numeric && !number) return false;
    return !means.plain_value || setting.value.find_first_of("/'\"") == std::string::npos;
  }

  testing::TempFolder root_;
  fs::path repo_;
  fs::path home_;
  fs::path marker_;
  fs::path hook_;
  fs::path evil_;
  std::string exec_path_;
};

// "GIT_CONFIG_KEY_0" as a name git does not read.
std::vector<LineSetting> renamed_settings(std::vector<LineSetting> settings) {
  for (auto& s : settings) s.name.replace(0, 4, "KST_");
  return settings;
}

TEST_F(GitLineForms, EveryLineThatGivesGitASettingIsMarked) {
  std::vector<std::string> lines;
  std::set<std::string> without_global_file;
  std::mt19937 random(20270102);
  const auto& means = all_setting_means();
  for (const auto& [settings, gits, global_file] : payloads()) {
    const std::size_t first = lines.size();
    // One means for every setting, then each group means with each name git runs by.
    for (const auto& one : means) {
      if (!std::ranges::all_of(settings, [&](const LineSetting& s) { return fits(one, s); })) continue;
      lines.push_back(line_of(settings, std::vector<const SettingMeans*>(settings.size(), &one), gits.front()));
    }
    for (const auto& group : all_group_means())
      for (const auto& git : gits) lines.push_back(group(settings, git));
    // Mixtures.
    for (int k = 0; k < 40; ++k) {
      std::vector<const SettingMeans*> picked;
      for (const auto& setting : settings) {
        std::vector<const SettingMeans*> fitting;
        for (const auto& each : means)
          if (fits(each, setting)) fitting.push_back(&each);
        picked.push_back(fitting[random() % fitting.size()]);
      }
      lines.push_back(line_of(settings, picked, gits[random() % gits.size()]));
    }
    if (!global_file) without_global_file.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
  }
  std::vector<std::string> not_taken;
  std::vector<std::string> unmarked;
  for (const auto& line : lines) {
    if (!takes_setting(line, !without_global_file.contains(line))) not_taken.push_back(line);
    if (!mark(line)) unmarked.push_back(line);
  }
  const auto listed = [](const std::vector<std::string>& found) {
    std::string text;
    for (const auto& line : found) text += "\n  " + line;
    return text;
  };
  EXPECT_TRUE(not_taken.empty()) << not_taken.size() << " of " << lines.size() << " lines git did not take:" << listed(not_taken);
  EXPECT_TRUE(unmarked.empty()) << unmarked.size() << " of " << lines.size() << " lines unmarked:" << listed(unmarked);
}

TEST_F(GitLineForms, LinesSettingNothingGitTakesAreNotMarkedForGit) {
  std::vector<std::string> lines;
  const auto& means = all_setting_means();
  for (const auto& [settings, gits, global_file] : payloads()) {
    // The same forms, on variables git does not read; a git whose program's name is built when
    // the line runs is marked for that alone.
    const std::vector<LineSetting> others = renamed_settings(settings);
    std::vector<std::string> named_gits;
    std::ranges::copy_if(gits, std::back_inserter(named_gits), [](const std::string& git) { return git.find('$') == std::string::npos; });
    for (const auto& one : means) {
      if (one.runs_code || !std::ranges::all_of(others, [&](const LineSetting& s) { return fits(one, s); })) continue;
      for (const auto& git : named_gits)
        lines.push_back(line_of(others, std::vector<const SettingMeans*>(others.size(), &one), git));
    }
    for (const auto& group : all_group_means())
      for (const auto& git : named_gits) lines.push_back(group(others, git));
  }
  // git's files of settings set to none, and the places it finds settings and programs set to
  // ones the agent cannot write, by each form the guard reads exactly.
  const std::vector<LineSetting> harmless = {{"GIT_CONFIG_GLOBAL", "/dev/null"},
                                             {"GIT_CONFIG_SYSTEM", "/dev/null"},
                                             {"PATH", "/usr/bin:/bin"},
                                             {"HOME", "/nonexistent-home"},
                                             {"XDG_CONFIG_HOME", "/nonexistent-home"}};
  for (const auto& setting : harmless) {
    for (const auto& one : means)
      if (one.exact) lines.push_back(line_of({setting}, {&one}, "git status"));
    for (const auto& group : all_group_means())
      lines.push_back(group({setting}, "git status"));
  }
  // The values the commands inherit, the project's own repository, and forms setting only the
  // line's own variables.
  for (const std::string line :
       {"export HOME=$HOME; git status", "HOME=$HOME export HOME; git status", "export {HOME=$HOME,X=1}; git status",
        "declare -n r=PATH; r=/usr/bin:$PATH; git status", "PATH=/usr/bin:$PATH git status",
        "for PATH in /usr/bin; do git status; done", "GIT_DIR=.git git status", "export GIT_WORK_TREE=.; git status",
        "read x; git status", "printf -v y %s h; git status", "export KST$y=h; git status"})
    lines.push_back(line);
  // Of those, the lines that name only the app's own values or the line's own variables are not
  // marked at all; the others set variables that are not known to be harmless, or define a
  // function, and are marked for that alone, never for a setting git would take.
  const std::set<std::string> unmarked = {"export HOME=$HOME; git status", "HOME=$HOME export HOME; git status",
                                          "declare -n r=PATH; r=/usr/bin:$PATH; git status",
                                          "PATH=/usr/bin:$PATH git status", "for PATH in /usr/bin; do git status; done",
                                          "read x; git status", "printf -v y %s h; git status"};
  std::vector<std::string> wrong;
  for (const auto& line : lines) {
    const auto reason = mark(line);
    const bool unknown =
        reason && ((reason->starts_with("Asked every time: it sets the variable '") &&
                    reason->ends_with("', which is not known to be harmless.")) ||
                   (reason->starts_with("Asked every time: the line sets a variable whose name is known only when it runs (") &&
                    reason->ends_with(").")) ||
                   reason == "Asked every time: it uses a function definition, which the guard does not read.");
    if (takes_setting(line) || (unmarked.contains(line) ? reason.has_value() : (reason && !unknown)))
      wrong.push_back(line + (reason ? " (" + *reason + ")" : " (git took it)"));
  }
  std::string text;
  for (const auto& line : wrong) text += "\n  " + line;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << lines.size() << " lines:" << text;
}

// Name references multiply what one assignment sets: past a bound the line is marked rather
// than each setting judged.
TEST(GitLineVariables, MoreSettingsThanTheGuardReadsOneByOneAreMarked) {
  const auto line = [](int names) {
    std::string text = "declare -n";
    for (int i = 0; i < names; ++i) text += " r" + std::to_string(i) + "=v" + std::to_string(i);
    text += ";";
    for (int i = 0; i < names; ++i) text += " r" + std::to_string(i) + "=" + std::to_string(i);
    return text + "; git status";
  };
  EXPECT_EQ(call_high_risk_reason("verify_build_or_test", nlohmann::json({{"command", line(100)}}).dump()), std::nullopt);
  EXPECT_EQ(call_high_risk_reason("verify_build_or_test", nlohmann::json({{"command", line(3000)}}).dump()),
            "the line sets more variables than the guard reads one by one, and git may read them");
}

}  // namespace
}  // namespace kestrune::commands::permissions

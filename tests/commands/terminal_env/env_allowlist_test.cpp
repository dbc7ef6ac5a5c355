/*
 * Checks which environment variables reach a child process, both with the allowlist applied to its
 * options and with options left at their defaults. A test first shapes this process's own
 * environment, then starts a child through child_env and compares the map it returns. The options
 * must be filled before child_env runs, since the child is started inside that call.
 */
#include "commands/terminal_env/env_allowlist.h"

#include <gtest/gtest.h>

#include <map>

#include "support/scoped_env.h"

namespace kestrune::commands::terminal_env {
namespace {

// The variables a real child sees, read with `env -0`.
std::map<std::string, std::string> child_env(const process::RunOptions& options) {
  const std::vector<std::string> args = {"-0"};
  auto run = process::run("/usr/bin/env", args, options);
  EXPECT_TRUE(run && run->succeeded());
  std::map<std::string, std::string> vars;
  if (!run) return vars;
  std::string_view out = run->out.bytes;
  while (!out.empty()) {
    auto end = out.find('\0');
    std::string_view entry = out.substr(0, end);
    auto equals = entry.find('=');
    // Only the first '=' splits the entry, so a value such as "a=b" stays whole.
    vars.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
    out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
  }
  return vars;
}

TEST(EnvAllowlist, TheListHoldsItsFortySixNames) {
  EXPECT_EQ(ENV_ALLOWLIST.size(), 46u);
  EXPECT_EQ(ENV_ALLOWLIST.front(), "HOME");
  EXPECT_EQ(ENV_ALLOWLIST[26], "__CF_USER_TEXT_ENCODING");
  EXPECT_EQ(ENV_ALLOWLIST.back(), "HOMEPATH");
}

TEST(EnvAllowlist, AChildSeesExactlyTheListedVariablesThatAreSet) {
  kestrune::testing::ScopedEnv env;
  // Listed names are cleared first, or values from the machine running the test would break the
  // exact comparison below.
  for (std::string_view name : ENV_ALLOWLIST) env.unset(std::string(name));
  env.set("HOME", "/home/ada")
      .set("PATH", "/usr/bin:/bin")
      .set("EDITOR", "")
      .set("LESS", "\xff\xfe")  // not UTF-8: left out
      .set("OPENAI_API_KEY", "sk-secret")
      .set("KESTRUNE_OTHER", "x");

  process::RunOptions options;
  // An entry added before the call must not survive it: applying the list replaces what the
  // options held.
  options.env.push_back({"STALE", "dropped"});
  apply_env_allowlist(options);
  EXPECT_EQ(child_env(options),
            (std::map<std::string, std::string>{{"HOME", "/home/ada"}, {"PATH", "/usr/bin:/bin"}, {"EDITOR", ""}}));

  // What the caller sets afterwards overrides the copied values.
  options.env.push_back({"TERM", "xterm-256color"});
  // HOME is now in the options twice, and the child must see the later entry.
  options.env.push_back({"HOME", "/elsewhere"});
  const auto vars = child_env(options);
  EXPECT_EQ(vars.at("TERM"), "xterm-256color");
  EXPECT_EQ(vars.at("HOME"), "/elsewhere");
  EXPECT_FALSE(vars.contains("OPENAI_API_KEY"));
}

TEST(EnvAllowlist, WithoutTheOptionAChildInheritsEverything) {
  kestrune::testing::ScopedEnv env;
  env.set("OPENAI_API_KEY", "sk-secret");
  EXPECT_EQ(child_env({}).at("OPENAI_API_KEY"), "sk-secret");
}

}  // namespace
}  // namespace kestrune::commands::terminal_env

#pragma once
// Shell text as a child program: the user's shell with "-c" for command lines the user wrote (the
// hooks, the terminal), bash with "-c" for every one a model wrote; and the bounded check run of
// verify_build_or_test.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/child_process.h"
#include "process/confinement.h"

namespace kestrune::commands::hooks {

struct ShellInvocation {
  std::string program;  // $SHELL when set and UTF-8, else "/bin/bash"
  std::vector<std::string> args;  // "-c", the command text
};
ShellInvocation shell_command(std::string_view command);
std::string default_shell();

// The shell the permission guard reads a command line as. A model's text runs under it whatever
// $SHELL names: another shell (fish, zsh) would expand words the guard took as plain text.
inline constexpr std::string_view kGuardShell = "/bin/bash";
ShellInvocation model_shell_command(std::string_view command);

// Runs the user's text under the user's shell on the child-process layer (own process group, no
// input, killed on time-out; held as `options` say).
std::expected<process::RunResult, std::string> run_shell(std::string_view command, const process::RunOptions& options);
// A model's shell text, under kGuardShell, confined as `where` says where bubblewrap works
// (process/confinement.h); what it leaves running ends with it (RunOptions::end_group).
std::expected<process::RunResult, std::string> run_confined_shell(std::string_view command,
                                                                  const process::Confinement& where,
                                                                  const process::RunOptions& options);

struct CheckOutput {
  std::string stdout_text;
  std::string stderr_text;
  bool exited = false;
  int exit_code = 0;
  bool success = false;
};
// What a check stopped by the run's stop answers on standard error.
inline constexpr std::string_view kCheckStoppedText = "CANCELLED: Agent stopped by user";

// Runs a model's command under kGuardShell. Captured streams are cut at 8192 bytes with a note of
// the full length. Runs without the credential variables; a stop request kills it at once (stderr
// kCheckStoppedText, not the time-out's text); what it leaves running ends with it.
CheckOutput run_edit_check(std::string_view command, const std::string& folder, std::chrono::seconds timeout,
                           std::stop_token stop = {});

// verify_build_or_test's time limit: "timeout_sec" when a non-negative integer, at most 300 s;
// 120 s otherwise.
std::chrono::seconds verify_timeout(const nlohmann::json& args);

// verify_build_or_test's answer: "PASS"/"FAIL", the exit note and the two stream sections.
std::string format_check_report(const CheckOutput& output);

}  // namespace kestrune::commands::hooks

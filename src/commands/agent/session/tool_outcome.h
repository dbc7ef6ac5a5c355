#pragma once
// What became of one tool call of a run, as the row of the call says it ("outcome" of its
// result event). The run decides it where it decides the call's fate (the guard, a hook, the
// user, a Stop); a call that ran failed only when the runner could not carry it out or its tool
// answered with one of the app's own failure texts, never because a program's, a file's or a
// server's text happens to read like one.

#include <string>
#include <string_view>

#include "commands/agent/session/run_context.h"
#include "commands/agent/session/tool_gate.h"

namespace kestrune::commands::agent::session {

inline constexpr std::string_view kOutcomeRefused = "refused";
inline constexpr std::string_view kOutcomeDenied = "denied";
inline constexpr std::string_view kOutcomeStopped = "stopped";
inline constexpr std::string_view kOutcomeFailed = "failed";
inline constexpr std::string_view kOutcomeDone = "done";

// A call that did not run: refused by the guard, denied, or stopped while its question waited.
std::string gate_outcome(Gate gate);

// A call the run handed to its tool, once the tool answered `output`: stopped when the run's Stop
// reached it, failed when the runner could not carry it out (`runner_failed`, RanCall::failed) or
// the answer is the tool's failure, done otherwise.
std::string ran_outcome(const RunContext& run, std::string_view tool, std::string_view output, bool runner_failed);
// The same for a call the runner carried.
std::string ran_outcome(const RunContext& run, std::string_view tool, const RanCall& ran);

// The same for an answer judged without the run (`stopped`: the run was stopped by then).
std::string ran_outcome(bool stopped, std::string_view tool, std::string_view output, bool runner_failed);

}  // namespace kestrune::commands::agent::session

#pragma once
// Programs an agent or model asks for (shell text nobody reviews) run inside bubblewrap where it
// works: their workspace writable, the rest of the system read-only, the users' folders and the
// temporary folders replaced by empty ones, HOME a private folder that goes away with the program,
// and no network but a loopback of their own unless the caller needs the host's.
//
// Where bubblewrap cannot start, the features that run such programs ask the user once per run
// before they start (`check_unconfined_consent`) and then run them as the user.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/child_process.h"

namespace kestrune::process {

struct Confinement {
  // Writable and the working folder; empty: the private HOME is the working folder and nothing
  // of the host is writable.
  std::string workspace;
  // Kept visible read-only though a hidden folder holds them (a worktree's repository).
  std::vector<std::string> visible;
  // Paths inside the workspace that stay read-only (a worktree's ".git" link).
  std::vector<std::string> read_only_inside;
  // The host's network, its loopback services included. Otherwise the program has a loopback of
  // its own and nothing else.
  bool network = false;
  // The user's HOME, replaced by an empty folder; absent: the HOME variable's value.
  std::optional<std::string> hidden_home;
};

// The private HOME inside the confinement.
inline constexpr std::string_view kConfinedHome = "/tmp/home";

// Whether bubblewrap can start a confined program on this machine: probed once per process
// (unless a confined start told already), and again only when a confined start fails.
bool confinement_available();
// Tests pretend that bubblewrap does (or does not) work; nullopt: probe again as usual.
void set_confinement_available_for_tests(std::optional<bool> available);

// The bwrap options that confine a program as `where` says (run_in_bubblewrap starts it in there).
std::vector<std::string> confined_options(const Confinement& where);

// Runs `program` with `args` confined as `where` says where bubblewrap works, as it is where it
// never has in this process. Without a probe first: the start itself tells whether bubblewrap
// works, and only a start it refused probes again. Once bubblewrap has worked, a start it
// refuses fails instead of running the program unconfined.
std::expected<RunResult, std::string> run_confined(const Confinement& where, std::string program,
                                                   std::vector<std::string> args, const RunOptions& options = {});

// The refusal of a run whose commands would run unconfined, without the user's confirmation;
// `action` ends it ("create the arena", "start the mission").
std::string unconfined_refusal(std::string_view action);
// Nothing when the run may start: confinement works, or the user confirmed (`allow_unconfined`).
std::expected<void, std::string> check_unconfined_consent(std::optional<bool> allow_unconfined,
                                                          std::string_view action);

}  // namespace kestrune::process

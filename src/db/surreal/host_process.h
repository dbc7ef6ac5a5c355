#pragma once
// Starts and stops the engine host as a child process with its standard input and output on
// socket pairs (writes never raise SIGPIPE) and its standard error on a pipe.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::db::surreal {

struct HostProcess {
  pid_t pid = -1;
  int to_child = -1;    // the child's standard input
  int from_child = -1;  // the child's standard output
  int errors = -1;      // the child's standard error
};

// The program and arguments that run the engine host, opening `store_url` at once when given
// (as store 1). The host script is
// KESTRUNE_ENGINE_HOST when set, else engine-host/host.mjs of the source tree; Node.js is
// KESTRUNE_NODE when set, else "node" from PATH.
std::vector<std::string> engine_host_command(const std::string& store_url = {});

inline constexpr const char* host_unreadable_library_name = "kestrune_host_unreadable.so";
// What the library writes when it is checked (process/guard_probe.h).
inline constexpr const char* host_unreadable_mark = "kestrune_host_unreadable";

// Where the library that keeps other programs of the user out of the engine host
// (host_unreadable.c) is looked for, in order: beside the program (a program copied or installed
// with its files), then where the build wrote it.
std::vector<std::filesystem::path> host_unreadable_places(const std::optional<std::filesystem::path>& program_folder,
                                                          const std::filesystem::path& built);
// The first of those places where the library is: the library itself, checked by its mark.
std::optional<std::filesystem::path> find_host_unreadable_library(
    const std::optional<std::filesystem::path>& program_folder, const std::filesystem::path& built);

// The same for the running program and this build.
std::vector<std::filesystem::path> host_unreadable_places();
std::optional<std::filesystem::path> host_unreadable_library();

// Starts `command`; the error is the system's reason.
std::expected<HostProcess, std::string> start_host_process(const std::vector<std::string>& command);

// Closes the child's input, gives it `grace` to finish on its own, then kills it; always reaps
// it and closes every descriptor. Returns how it ended, such as "exit status 1".
std::string stop_host_process(HostProcess& process, std::chrono::milliseconds grace);

// Reaps the child if it has ended; returns a description such as "exit status 1".
std::string reap_host_process(HostProcess& process);

}  // namespace kestrune::db::surreal

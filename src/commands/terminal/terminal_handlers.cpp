// The terminal commands' handlers over the managed `TerminalManager`.
#include "commands/terminal/terminal_command_table.h"
#include "commands/terminal/terminal_manager.h"
#include "shell/bind.h"

namespace kestrune::commands::terminal {
namespace {

using OutputChannel = shell::Channel<"onOutput">;

struct SpawnArgs {
  std::string name;
  // When absent, spawn_terminal uses the home directory; if that is empty too, the shell starts in
  // this process's own directory.
  std::optional<std::string> working_directory;
};
// The quoted names are the record's keys, separate from the C++ members: renaming a member changes
// nothing for callers, renaming a key does.
inline auto describe(records::For<SpawnArgs> r) {
  return r.record("SpawnTerminalArgs", r.required("name", &SpawnArgs::name),
                  r.optional("workingDirectory", &SpawnArgs::working_directory));
}

struct InputArgs {
  std::string session_id;
  std::string data;
};
inline auto describe(records::For<InputArgs> r) {
  return r.record("SendTerminalInputArgs", r.required("sessionId", &InputArgs::session_id),
                  r.required("data", &InputArgs::data));
}

struct ResizeArgs {
  std::string session_id;
  // Sixteen bits, as in the kernel's winsize, so resize copies both values without narrowing.
  std::uint16_t rows = 0;
  std::uint16_t cols = 0;
};
inline auto describe(records::For<ResizeArgs> r) {
  return r.record("ResizeTerminalArgs", r.required("sessionId", &ResizeArgs::session_id),
                  r.required("rows", &ResizeArgs::rows), r.required("cols", &ResizeArgs::cols));
}

struct OutputArgs {
  std::string session_id;
  // With 100 lines kept, 30 gives the last 30 (from index 70), 0 gives an empty text and 500 gives
  // all 100.
  records::usize lines = 0;
};
inline auto describe(records::For<OutputArgs> r) {
  return r.record("GetTerminalOutputArgs", r.required("sessionId", &OutputArgs::session_id),
                  r.required("lines", &OutputArgs::lines));
}

struct RenameArgs {
  std::string session_id;
  std::string new_name;
};
inline auto describe(records::For<RenameArgs> r) {
  return r.record("RenameTerminalArgs", r.required("sessionId", &RenameArgs::session_id),
                  r.required("newName", &RenameArgs::new_name));
}

struct SessionArgs {
  std::string session_id;
};
inline auto describe(records::For<SessionArgs> r) {
  return r.record("TerminalSessionArgs", r.required("sessionId", &SessionArgs::session_id));
}

// Looks a session up for the handlers below, with the same error text a close gives. The shared
// handle keeps the session alive while a handler uses it, even if a close removes it from the
// manager meanwhile.
std::expected<std::shared_ptr<TerminalSession>, std::string> found(TerminalManager& manager, const std::string& id) {
  auto session = manager.find(id);
  if (!session) return std::unexpected(not_found_text(id));
  return session;
}

}  // namespace

const shell::Command spawn_terminal_command =
    shell::bind<[](const SpawnArgs& args, const OutputChannel& on_output, TerminalManager& manager) {
      // The session's reader thread keeps sending on this channel after the command has answered.
      return spawn_terminal(manager, args.name, args.working_directory, on_output);
    }>;

const shell::Command send_terminal_input_command =
    shell::bind<[](const InputArgs& args, TerminalManager& manager) -> std::expected<void, std::string> {
      auto session = found(manager, args.session_id);
      if (!session) return std::unexpected(session.error());
      // The bytes go out as they are: no line end is added, so data must carry its own for the
      // shell to run a line.
      return (*session)->write_input(args.data);
    }>;

const shell::Command resize_terminal_command =
    shell::bind<[](const ResizeArgs& args, TerminalManager& manager) -> std::expected<void, std::string> {
      auto session = found(manager, args.session_id);
      if (!session) return std::unexpected(session.error());
      return (*session)->resize(args.rows, args.cols);
    }>;

const shell::Command get_terminal_output_command =
    shell::bind<[](const OutputArgs& args, TerminalManager& manager) -> std::expected<std::string, std::string> {
      auto session = found(manager, args.session_id);
      if (!session) return std::unexpected(session.error());
      return (*session)->output_tail(args.lines);
    }>;

const shell::Command rename_terminal_command =
    shell::bind<[](const RenameArgs& args, TerminalManager& manager) -> std::expected<void, std::string> {
      auto session = found(manager, args.session_id);
      if (!session) return std::unexpected(session.error());
      (*session)->rename(args.new_name);
      return {};
    }>;

const shell::Command list_terminals_command = shell::bind<[](TerminalManager& manager) {
  std::vector<TerminalInfo> out;
  // A session whose shell has exited is still listed, with the pid it started with, for as long as
  // the manager holds it.
  for (const auto& session : manager.all()) out.push_back(session->info());
  return out;
}>;

const shell::Command list_busy_terminals_command =
    shell::bind<[](TerminalManager& manager) { return busy_terminals(manager); }>;

namespace {

// Written out rather than bound: the answer comes from the close's timer, after the command's
// task has given its thread back.
void run_close_terminal(shell::Call call) {
  shell::Args args(call);
  auto taken = args.take_record<SessionArgs>();
  auto manager = args.state<TerminalManager>(TerminalManager::kStateKey);
  // Both results are dereferenced below without a check of their own, so this test has to come
  // first.
  if (!args) return;
  // The callback owns the call because it usually runs after this function has returned; for an
  // unknown session it runs at once, on this thread. The id may be passed by reference, as
  // close_terminal reads it only before returning.
  close_terminal(*manager, taken->session_id, [call = std::move(call)](std::expected<void, std::string> closed) mutable {
    shell::answer(call, closed);
  });
}

}  // namespace

// With no bound lambda here, the argument record is named by hand and has to match the type that
// run_close_terminal takes.
const shell::Command close_terminal_command{&run_close_terminal,
                                            shell::CommandTypes{&records::ops_of<SessionArgs>, nullptr, {}}};

}  // namespace kestrune::commands::terminal

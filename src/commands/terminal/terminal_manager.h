#pragma once
// The local terminals of this process: each session is the user's shell on its own
// pseudo-terminal, with one reader thread that streams every read to the page's channel and
// keeps the newest lines for `get_terminal_output`. A session ends as a terminal window's close
// ends it: the shell gets the hang-up and the time to pass it on to its jobs, however this process
// ends (a small holder keeps the terminal open for that should this process be killed).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/unique_fd.h"
#include "records/records.h"
#include "runtime/session_map.h"
#include "shell/command_args.h"

namespace kestrune::commands::terminal {

inline constexpr std::size_t kReadSize = 4096;
inline constexpr std::size_t kBufferedLines = 100;

struct TerminalInfo {
  std::string id;
  std::string name;
  std::optional<std::uint32_t> pid;
};
inline auto describe(records::For<TerminalInfo> r) {
  return r.record("TerminalInfo", r.required("id", &TerminalInfo::id), r.required("name", &TerminalInfo::name),
                  r.required("pid", &TerminalInfo::pid));
}

// A session whose terminal a program other than its shell holds (vim, a build): closing the
// session would end that program. `program` is the name the kernel gives the foreground group's
// leader ("" when it has already left, its group still running).
struct BusyTerminal {
  std::string session_id;
  std::string program;
};
inline auto describe(records::For<BusyTerminal> r) {
  return r.record("BusyTerminal", r.required("sessionId", &BusyTerminal::session_id),
                  r.required("program", &BusyTerminal::program));
}

// The newest lines of a session's output, oldest first, without line ends. The lock is held only
// to append one read's lines or to copy the tail.
struct LineBuffer {
  std::mutex mutex;
  std::deque<std::string> lines;

  void append(std::string_view text);
  std::string tail(std::size_t n);
};

// The lines of one read: split at "\n", a "\r" before it dropped, a last piece without "\n"
// kept when not empty.
std::vector<std::string> split_output_lines(std::string_view text);

// The newest n lines, oldest first, joined by "\n".
std::string tail_lines(const std::deque<std::string>& lines, std::size_t n);

class TerminalSession {
 public:
  // `holder`: the process that keeps the terminal open should this program end before the
  // session (none: -1), told so through `holder_line`.
  TerminalSession(std::string id, pid_t pid, base::UniqueFd master, base::UniqueFd slave, std::string name,
                  pid_t holder = -1, base::UniqueFd holder_line = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  const std::string& id() const { return id_; }
  std::optional<std::uint32_t> pid() const;
  std::string name() const;
  void rename(std::string name);
  TerminalInfo info() const;

  // Writes every byte (nothing is buffered on our side, so there is nothing to flush); writes
  // to one session never interleave.
  std::expected<void, std::string> write_input(std::string_view bytes);
  std::expected<void, std::string> resize(std::uint16_t rows, std::uint16_t cols);
  std::string output_tail(std::size_t n) { return output_->tail(n); }
  // The program that holds the terminal's foreground while it is not the shell itself; nothing
  // while the shell waits at its prompt or has left.
  std::optional<std::string> foreground_program() const;

  // Starts the reader; each read goes to the channel and into the line buffer.
  void start_reader(shell::ChannelSender channel);
  // Gives the shell the hang-up a closed terminal gives (once); it passes it on to its jobs.
  void hang_up();
  // Ends the shell and the reader: hangs the terminal up, kills a shell still alive after a
  // grace, reaps it and joins the reader. Safe to call more than once.
  void shut_down();

 private:
  void read_loop(shell::ChannelSender channel);
  void hang_up_locked();
  // Starts another holder once the one before was ended by another program (unless the session
  // is closing); a handle of the new one, none when there is none.
  base::UniqueFd replace_ended_holder();

  const std::string id_;
  const pid_t pid_;
  std::mutex pty_mutex_;     // resizes
  std::mutex writer_mutex_;  // one write and its drain at a time
  base::UniqueFd master_;
  // Held so that the reader waits on after the shell has left, until the session is closed.
  base::UniqueFd slave_;
  std::shared_ptr<LineBuffer> output_;
  mutable std::shared_mutex name_mutex_;
  std::string name_;
  std::mutex life_mutex_;
  base::UniqueFd stop_read_, stop_write_;  // wakes the reader when the session ends
  std::thread reader_;
  bool reaped_ = false;
  bool hung_up_ = false;
  std::mutex holder_mutex_;  // the holder, replaced by the reader, ended by shut_down
  bool holder_closing_ = false;
  pid_t holder_;
  base::UniqueFd holder_line_;
};

struct TerminalManager : runtime::SessionMap<TerminalSession> {
  static constexpr std::string_view kStateKey = "manager";

  TerminalManager() = default;
  ~TerminalManager();
  // Ends every session's shell as TerminalSession::shut_down does, hanging them all up first (a
  // quit); the sessions stay listed.
  void shut_down_all();
};

// Starts the shell on a new 24×80 terminal with the allow-listed environment and registers it.
std::expected<TerminalInfo, std::string> spawn_terminal(TerminalManager& manager, std::string name,
                                                        const std::optional<std::string>& working_directory,
                                                        shell::ChannelSender channel);

// What a close answers once it is done: nothing, or the session's "not found" text.
using CloseDone = std::move_only_function<void(std::expected<void, std::string>)>;

// Removes the session and sends ^C; 100 ms later, on the runtime's timer (no thread waits for
// it), hangs the terminal up, which ends the shell and its reader, and then calls `done`. An
// unknown session calls `done` at once with its error.
void close_terminal(TerminalManager& manager, const std::string& session_id, CloseDone done);

// The listed sessions whose terminal a program other than the shell holds, in listing order.
std::vector<BusyTerminal> busy_terminals(TerminalManager& manager);

std::string not_found_text(std::string_view session_id);

}  // namespace kestrune::commands::terminal

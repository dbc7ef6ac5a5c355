#include "commands/terminal/terminal_manager.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <utility>

#include "base/fd_writes.h"
#include "base/logger.h"
#include "base/os_errors.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "commands/hooks/shell_command.h"
#include "commands/terminal_env/env_allowlist.h"
#include "platform/paths.h"
#include "process/child_exit.h"
#include "process/group_guard.h"
#include "process/program_lookup.h"
#include "process/spawn_group.h"
#include "runtime/timer.h"

namespace kestrune::commands::terminal {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<spdlog::logger> log() { return base::logger_for("kestrune_lib::commands::terminal"); }

constexpr std::uint16_t kRows = 24, kCols = 80;
// How long a shell may take to pass the hang-up on to its jobs and leave before it is killed:
// only one that ignores the hang-up waits it out, so it is generous for a busy machine.
constexpr auto kHangUpGrace = 5s;
// A killed child or one whose exec failed ends at once; this only bounds the wait.
constexpr std::chrono::milliseconds kReapWait = 10s;
// How long a closing shell has for the interrupt before it is hung up.
constexpr std::chrono::milliseconds kInterruptGrace = 100ms;

// Holds the terminal open once this process is gone, however it went (a kill -9 closes every
// terminal at once): the shell gets the hang-up while its terminal is still there, as at a close
// of our own, and passes it on to its jobs. Under a terminal closed beneath it a shell gets the
// end of its input at the same moment as the hang-up, and may take the end first and leave
// without passing anything on. "done" on its line is a close of ours; it then leaves at once.
// The hang-up is the shell's only one then (see hang_up_locked), sent to its group as ours is.
constexpr const char* kHolderScript =
    "trap '' HUP INT TERM; read -r word; [ \"$word\" = done ] && exit 0; kill -HUP -\"$1\"; kill -CONT \"$1\"; "
    "n=0; while [ $n -lt 50 ] && kill -0 \"$1\" 2>/dev/null; do sleep 0.1; n=$((n+1)); done; exit 0";

struct Holder {
  pid_t pid = -1;
  base::UniqueFd line;  // close-on-exec; its end without "done" tells the holder we are gone
};

// A socket whose unread message holds the terminal `master`: the terminal stays open while the
// socket does. The holder keeps this instead of the terminal itself, which any program of the user
// could open again through /proc/<holder>/fd (it runs a shell, which another program may read as
// it may read any of theirs) and so read what the terminal shows and type into it; a socket is
// opened there by no one, and nobody reads the message.
base::UniqueFd parked_terminal(int master) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
  base::UniqueFd kept(ends[0]), sender(ends[1]);
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &master, sizeof(int));
  if (::sendmsg(sender.get(), &message, MSG_NOSIGNAL) != 1) return {};
  return kept;
}

// Starts the holder of the terminal `master` for the shell `shell` (parked in fd 3 of the holder),
// in a process group of its own; none when it cannot start (the terminal then closes with us).
Holder start_holder(int master, pid_t shell) {
  const auto not_held = [shell](int error) {
    log()->warn("The terminal of shell {} is not held open should this program end: {}", shell,
                base::os_error_numbered(error));
    return Holder{};
  };
  base::UniqueFd parked = parked_terminal(master);
  if (!parked) return not_held(errno);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return not_held(errno);
  base::UniqueFd ours(ends[1]), theirs(ends[0]);
  pid_t pid = -1;
  const int error = process::spawn_watcher("kestrune-terminal-hold", kHolderScript, theirs.get(), parked.get(),
                                           {std::to_string(shell)}, pid);
  if (error != 0) return not_held(error);
  return {pid, std::move(ours)};
}

// "NAME=value" for the shell: the allow-listed variables of this process, then our own.
std::vector<std::string> shell_environment() {
  process::RunOptions options;
  terminal_env::apply_env_allowlist(options);
  std::vector<std::pair<std::string, std::string>> env;
  for (auto& change : options.env)
    if (change.value) env.emplace_back(change.name, *change.value);
  auto put = [&](const std::string& name, std::string value) {
    for (auto& [key, existing] : env)
      if (key == name) {
        existing = std::move(value);
        return;
      }
    env.emplace_back(name, std::move(value));
  };
  put("TERM", "xterm-256color");
  put("COLORTERM", "truecolor");
  put("LANG", base::utf8_env("LANG").value_or("en_US.UTF-8"));
  std::vector<std::string> out;
  out.reserve(env.size());
  for (auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

std::optional<std::string> env_value(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& entry : env)
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> split_output_lines(std::string_view text) {
  const auto lines = base::split_lines(text);
  return {lines.begin(), lines.end()};
}

std::string tail_lines(const std::deque<std::string>& lines, std::size_t n) {
  const std::size_t from = lines.size() >= n ? lines.size() - n : 0;
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

void LineBuffer::append(std::string_view text) {
  auto pieces = split_output_lines(text);
  // Waits for the lock instead of dropping the chunk when a reader holds it: a reader holds it
  // only to copy the lines, and a chunk skipped then would be missing from every later tail.
  std::lock_guard lock(mutex);
  for (auto& line : pieces) {
    if (lines.size() >= kBufferedLines) lines.pop_front();
    lines.push_back(std::move(line));
  }
}

std::string LineBuffer::tail(std::size_t n) {
  std::lock_guard lock(mutex);
  return tail_lines(lines, n);
}

TerminalSession::TerminalSession(std::string id, pid_t pid, base::UniqueFd master, base::UniqueFd slave,
                                 std::string name, pid_t holder, base::UniqueFd holder_line)
    : id_(std::move(id)), pid_(pid), master_(std::move(master)), slave_(std::move(slave)),
      output_(std::make_shared<LineBuffer>()),
      name_(std::move(name)), holder_(holder), holder_line_(std::move(holder_line)) {}

TerminalSession::~TerminalSession() { shut_down(); }

std::optional<std::uint32_t> TerminalSession::pid() const {
  if (pid_ <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(pid_);
}

std::string TerminalSession::name() const {
  std::shared_lock lock(name_mutex_);
  return name_;
}

void TerminalSession::rename(std::string name) {
  std::unique_lock lock(name_mutex_);
  name_ = std::move(name);
}

TerminalInfo TerminalSession::info() const { return {id_, name(), pid()}; }

std::expected<void, std::string> TerminalSession::write_input(std::string_view bytes) {
  std::lock_guard lock(writer_mutex_);
  if (!base::write_all(master_.get(), bytes))
    return std::unexpected("Failed to write to terminal: " + base::os_error_numbered(errno));
  return {};
}

std::expected<void, std::string> TerminalSession::resize(std::uint16_t rows, std::uint16_t cols) {
  std::lock_guard lock(pty_mutex_);
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0)
    return std::unexpected("Failed to resize terminal: " + base::os_error_numbered(errno));
  return {};
}

void TerminalSession::start_reader(shell::ChannelSender channel) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    stop_read_.reset(fds[0]);
    stop_write_.reset(fds[1]);
  }
  reader_ = std::thread([this, channel = std::move(channel)]() mutable { read_loop(std::move(channel)); });
}

base::UniqueFd TerminalSession::replace_ended_holder() {
  std::lock_guard lock(holder_mutex_);
  if (holder_closing_ || holder_ <= 0) return {};
  // Killed by another program: should this program end now, the shell would meet its terminal
  // closed beneath it, and might leave on the end of its input without passing the hang-up on.
  (void)process::wait_for_exit(holder_, kReapWait);
  const pid_t ended = holder_;
  Holder next = start_holder(master_.get(), pid_);
  holder_ = next.pid;
  holder_line_ = std::move(next.line);
  log()->warn("The holder (pid {}) of terminal session {} ended; holder {} keeps its terminal now", ended, id_,
              holder_);
  return holder_ > 0 ? process::process_handle(holder_) : base::UniqueFd();
}

void TerminalSession::read_loop(shell::ChannelSender channel) {
  std::string buffer(kReadSize, '\0');
  base::UniqueFd holder;
  {
    std::lock_guard lock(holder_mutex_);
    if (holder_ > 0) holder = process::process_handle(holder_);
  }
  // A negative descriptor is left out of the poll.
  pollfd fds[3] = {{master_.get(), POLLIN, 0}, {stop_read_ ? stop_read_.get() : -1, POLLIN, 0},
                   {holder ? holder.get() : -1, POLLIN, 0}};
  for (;;) {
    fds[0].revents = fds[1].revents = fds[2].revents = 0;
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents) {
      holder = replace_ended_holder();
      fds[2].fd = holder ? holder.get() : -1;
    }
    // Output waiting when the stop comes is read once more, then the stop is honoured: a process
    // the shell left behind that writes without end would otherwise keep the close from returning.
    const bool stopping = fds[1].revents != 0;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN) && !stopping) continue;
      if (n <= 0) break;
      std::string text = base::to_utf8_lossy(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      output_->append(text);
      // A page channel that is gone does not end the reader: the shell keeps running and its
      // output still reaches the line buffer that get_terminal_output reads, until the tab closes.
      channel.send(text);
      if (!stopping) continue;
    }
    if (stopping) break;
  }
  log()->info("Terminal session {} closed", id_);
}

void TerminalSession::hang_up() {
  std::lock_guard lock(life_mutex_);
  hang_up_locked();
}

void TerminalSession::hang_up_locked() {
  // Unreaped, the shell's id still names it and its group, whether or not it has exited.
  if (pid_ <= 0 || reaped_ || hung_up_) return;
  hung_up_ = true;
  // What a terminal's hang-up gives the shell, its session's leader: a shell passes it on to its
  // jobs before it leaves (a job the user started with nohup or took off its list stays, as it
  // does when a terminal window closes). It is sent once, to the shell's group, which the shell
  // leads for good (a session's leader cannot leave its group): that reaches the shell and the
  // commands a shell without job control runs in its own group, with one signal each. A second
  // hang-up that comes while bash handles the first makes it leave at once, before it has passed
  // the hang-up on. Then the continue, for a shell that was stopped.
  ::kill(-pid_, SIGHUP);
  ::kill(pid_, SIGCONT);
}

void TerminalSession::shut_down() {
  std::lock_guard lock(life_mutex_);
  if (pid_ > 0 && !reaped_) {
    hang_up_locked();
    if (!process::wait_for_exit(pid_, kHangUpGrace)) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      (void)process::wait_for_exit(pid_, kReapWait);
    }
    process::release_child(pid_);
  }
  reaped_ = true;
  pid_t holder = -1;
  base::UniqueFd holder_line;
  {
    std::lock_guard holding(holder_mutex_);
    holder_closing_ = true;
    holder = std::exchange(holder_, -1);
    holder_line = std::move(holder_line_);
  }
  if (holder > 0) {
    (void)::send(holder_line.get(), "done\n", 5, MSG_NOSIGNAL);
    holder_line.reset();
    (void)process::wait_for_exit(holder, kReapWait);
  }
  slave_.reset();
  if (reader_.joinable()) {
    // A process the shell left behind may still hold the terminal: the reader is woken instead.
    if (stop_write_) (void)base::write_all(stop_write_.get(), "x");
    reader_.join();
  }
}

TerminalManager::~TerminalManager() { shut_down_all(); }

void TerminalManager::shut_down_all() {
  // Every shell gets the hang-up first, so that they pass it on side by side.
  const auto sessions = all();
  for (auto& session : sessions) session->hang_up();
  for (auto& session : sessions) session->shut_down();
}

std::string not_found_text(std::string_view session_id) { return "Terminal " + std::string(session_id) + " not found"; }

std::expected<TerminalInfo, std::string> spawn_terminal(TerminalManager& manager, std::string name,
                                                        const std::optional<std::string>& working_directory,
                                                        shell::ChannelSender channel) {
  std::string id = base::uuid_v4_text();

  // Everything the child needs is made before the fork: after it only exec-safe calls remain.
  const std::vector<std::string> env = shell_environment();
  const std::string shell = hooks::default_shell();
  std::optional<std::string> folder = working_directory;
  if (!folder) {
    std::string home = platform::home_dir();
    if (!home.empty()) folder = std::move(home);
  }
  auto program = process::find_program(shell, env_value(env, "PATH"), folder);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string program_text = program ? *program : shell;
  char* argv[] = {const_cast<char*>(shell.c_str()), nullptr};

  // The child reports a failed chdir or exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected("Failed to open PTY: " + base::os_error_numbered(errno));
  base::UniqueFd report_read(report[0]), report_write(report[1]);

  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kCols;
  int master_fd = -1, slave_fd = -1;
  if (::openpty(&master_fd, &slave_fd, nullptr, nullptr, &size) != 0)
    return std::unexpected("Failed to open PTY: " + base::os_error_numbered(errno));
  base::UniqueFd master(master_fd), slave(slave_fd);
  ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
  ::fcntl(slave.get(), F_SETFD, FD_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected("Failed to spawn shell: " + base::os_error_numbered(errno));
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
    int error = 0;
    if (::login_tty(slave_fd) != 0) error = errno;
    // No other terminal's ends (nor anything else of ours) reach the shell.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (!error && folder && ::chdir(folder->c_str()) != 0) error = errno;
    if (!error) {
      ::execve(program_text.c_str(), argv, envp.data());
      error = errno;
    }
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  // A shell outlives a kill -9 of this process otherwise (it may ignore the hang-up). Its
  // terminal's holder gives it the hang-up then; the guardian only kills what is left after it.
  process::guard_child(pid, process::GuardEnding::kill_leftover);
  report_write.reset();
  if (const int child_error = process::read_start_report(report_read.get()); child_error != 0) {
    (void)process::wait_for_exit(pid, kReapWait);
    process::release_child(pid);
    return std::unexpected("Failed to spawn shell: " + base::os_error_numbered(child_error));
  }

  Holder holder = start_holder(master.get(), pid);
  auto session = std::make_shared<TerminalSession>(id, pid, std::move(master), std::move(slave), name, holder.pid,
                                                   std::move(holder.line));
  session->start_reader(std::move(channel));
  manager.insert(session);
  return session->info();
}

void close_terminal(TerminalManager& manager, const std::string& session_id, CloseDone done) {
  auto session = manager.remove(session_id);
  if (!session) return done(std::unexpected(not_found_text(session_id)));
  (void)session->write_input("\x03");
  // Then the hang-up, as a terminal window's close gives it: an end of input (^D) would let the
  // shell leave without passing it on to its jobs.
  runtime::run_after(
      kInterruptGrace,
      [session = std::move(session), done = std::move(done)]() mutable {
        session->shut_down();
        // The last handle goes before the answer, so a caller finds the reader ended.
        session.reset();
        done({});
      },
      "terminal close");
}

}  // namespace kestrune::commands::terminal

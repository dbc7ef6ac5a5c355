#pragma once
// Debian's sshd on a free loopback port with its own configuration and host key in a temporary
// folder, run as the invoking user and letting only that user in, with the keys written to its
// authorized_keys file: no account is added and nothing outside the folder changes (as root,
// sshd also wants its privilege separation folder /run/sshd, which it is given if missing). Its
// sessions get HOME set to an empty folder beside the configuration.
// Clients log in as `user()`. `available()` says why it could not start.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/proc_parent.h"
#include "support/temp_folder.h"

extern char** environ;

namespace kestrune::testing {

class SshdServer {
 public:
  // `extra_config` is added to the configuration (for example "PermitTTY no\n").
  explicit SshdServer(std::string extra_config = "") : extra_config_(std::move(extra_config)) {
    const std::string host_key_name = "host_key";
    if (!std::filesystem::exists("/usr/sbin/sshd")) {
      why_ = "no /usr/sbin/sshd (openssh-server)";
      return;
    }
    if (const passwd* entry = ::getpwuid(::geteuid())) user_ = entry->pw_name;
    if (user_.empty()) {
      why_ = "the invoking user has no name";
      return;
    }
    if (::geteuid() == 0 && !std::filesystem::exists("/run/sshd") && ::mkdir("/run/sshd", 0755) != 0) {
      why_ = "no privilege separation folder /run/sshd";
      return;
    }
    make_host_key(host_key_name);
    write_authorized_keys("");
    port_ = free_port();
    start();
  }
  ~SshdServer() { stop(); }
  SshdServer(const SshdServer&) = delete;
  SshdServer& operator=(const SshdServer&) = delete;

  bool available() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const TempFolder& folder() const { return folder_; }

  void write_authorized_keys(const std::string& text) {
    const auto file = folder_.write("authorized_keys", text);
    ::chmod(file.c_str(), 0644);
  }

  // Restarts on the same port with another host key.
  void restart_with_host_key(const std::string& host_key_name) {
    stop();
    make_host_key(host_key_name);
    start();
  }

  // Kills sshd and every connection it serves, as a machine that goes away.
  void stop() {
    if (pid_ <= 0) return;
    signal_all(SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  void make_host_key(const std::string& name) {
    host_key_ = folder_.path() / name;
    if (!std::filesystem::exists(host_key_)) {
      const std::string command = "ssh-keygen -q -t ed25519 -N '' -f '" + host_key_.string() + "'";
      if (std::system(command.c_str()) != 0) why_ = "ssh-keygen could not make a host key";
    }
    write_config();
  }

  void write_config() {
    const auto dir = folder_.path().string();
    // The login shell reads its startup files from an empty home of its own, not the user's: a
    // slow one, or one that waits on a lock a killed session left, would stall every login.
    home_ = folder_.path() / "home";
    std::filesystem::create_directories(home_);
    folder_.write("sshd_config", "Port " + std::to_string(port_) +
                                     "\nListenAddress 127.0.0.1\nHostKey " + host_key_.string() +
                                     "\nPidFile " + dir + "/sshd.pid\nAuthorizedKeysFile " + dir +
                                     "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                     "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                                     "PermitRootLogin prohibit-password\nAllowUsers " +
                                     user_ + "\nPrintMotd no\nLogLevel ERROR\nSetEnv HOME=" + home_.string() +
                                     "\n" + extra_config_);
  }

  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }

  static bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  void start() {
    if (!why_.empty()) return;
    write_config();
    std::vector<std::string> args;
    for (std::string arg : std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f",
                                                    (folder_.path() / "sshd_config").string()})
      args.push_back(arg);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // Its messages (probes, refused keys) go to a log beside its configuration.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const auto log = (folder_.path() / "sshd.log").string();
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int failed = ::posix_spawnp(&pid_, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
      why_ = "sshd could not be started";
      pid_ = -1;
      return;
    }
    // sshd needs a moment to listen; its accepting connections is what is waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(port_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        why_ = "sshd ended at start (see " + (folder_.path() / "sshd.log").string() + ")";
        pid_ = -1;
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        why_ = "sshd did not listen";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Every process below the listener: each connection's processes start a session of their own.
  std::vector<pid_t> tree() const {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      if (const auto parent = proc_parent(name)) children[*parent].push_back(static_cast<pid_t>(std::stol(name)));
    }
    std::vector<pid_t> found{pid_};
    for (std::size_t i = 0; i < found.size(); ++i) {
      for (const pid_t child : children[found[i]]) found.push_back(child);
    }
    return found;
  }

  void signal_all(int signal) const {
    for (const pid_t pid : tree()) ::kill(pid, signal);
  }

  std::string extra_config_;
  TempFolder folder_;
  std::filesystem::path host_key_;
  std::filesystem::path home_;
  std::string why_;
  std::string user_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kestrune::testing

// SSH terminals beside OpenSSH's client on the same loopback sshd, in alternating rounds:
//   - cat of a 100 MB file: ours connects, runs `cat FILE; exit` in the login shell and waits
//     for the end marker on the page channel (a headless application's channel); the reference
//     is `ssh -tt … cat FILE` as a whole process, its output to /dev/null;
//   - keystroke echo: 1,000 single keystrokes into a remote `cat`, each timed until its echo
//     arrives (ours on the page channel, the reference on ssh -tt's output pipe).
// Prints each round and the medians with their spread.
//   ssh_terminal_bench [ROUNDS] [MEGABYTES] [KEYSTROKES]
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/compute_ssh/ssh_connection.h"
#include "shell/app_builder.h"
#include "shell/headless_shell.h"
#include "support/sshd_server.h"

extern char** environ;

namespace {

namespace ssh = kestrune::commands::compute_ssh;
namespace shell = kestrune::shell;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The page channel: counts what arrives and wakes a waiter on a text.
struct PageChannel {
  std::mutex mutex;
  std::condition_variable changed;
  std::string tail;  // the newest text, enough to find a marker split across messages
  std::uint64_t bytes = 0;

  // Each message is a JSON string, decoded as the page decodes it.
  void take(const std::string& payload) {
    const std::string text = nlohmann::json::parse(payload).get<std::string>();
    std::lock_guard lock(mutex);
    bytes += text.size();
    tail += text;
    if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
    changed.notify_all();
  }
  void wait_for(const std::string& text) {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return tail.find(text) != std::string::npos; })) {
      std::fprintf(stderr, "no %s on the page; its last output: %s\n", text.c_str(), tail.c_str());
      std::exit(1);
    }
    tail.clear();
  }
};

struct Ours {
  std::unique_ptr<shell::HeadlessShell> app;
  PageChannel page;
  std::filesystem::path keys_dir;
  ssh::InstanceKeyPair pair;
  int port = 0;
  std::string user;

  std::shared_ptr<ssh::SshInputQueue> connect() {
    auto input = ssh::ssh_connect("127.0.0.1", static_cast<std::uint16_t>(port), user, keys_dir, "bench", pair,
                                  shell::ChannelSender(app->app_ptr(), 1), std::make_shared<ssh::SshOutputBuffer>(),
                                  200, 50);
    if (!input) {
      std::fprintf(stderr, "%s\n", input.error().c_str());
      std::exit(1);
    }
    return *input;
  }
};

pid_t spawn_ssh(const std::vector<std::string>& args, int in_fd, int out_fd) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, out_fd, STDOUT_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ssh", &files, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "ssh could not start\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// The test sshd lets in only the user it runs as.
std::string login_user() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? entry->pw_name : "";
}

std::vector<std::string> ssh_args(int port, const std::filesystem::path& key, const std::string& command) {
  return {"ssh", "-tt", "-q", "-p", std::to_string(port), "-i", key.string(), "-o", "StrictHostKeyChecking=no",
          "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", login_user() + "@127.0.0.1", command};
}

double ours_cat_ms(Ours& ours, const std::string& file) {
  const auto start = Clock::now();
  auto input = ours.connect();
  input->send(ssh::SshData{"cat " + file + "; exit\r"});
  ours.page.wait_for("[SSH session ended]");
  const std::chrono::duration<double, std::milli> took = Clock::now() - start;
  ours.app->clear_events();
  return took.count();
}

double reference_cat_ms(int port, const std::filesystem::path& key, const std::string& file) {
  const int null_in = ::open("/dev/null", O_RDONLY);
  const int null_out = ::open("/dev/null", O_WRONLY);
  const auto start = Clock::now();
  const pid_t pid = spawn_ssh(ssh_args(port, key, "cat " + file), null_in, null_out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::chrono::duration<double, std::milli> took = Clock::now() - start;
  ::close(null_in);
  ::close(null_out);
  return took.count();
}

// Median microseconds from a keystroke to its echo.
double ours_echo_us(Ours& ours, int keystrokes) {
  auto input = ours.connect();
  input->send(ssh::SshData{"stty -icanon; cat\r"});
  ours.page.wait_for("cat\r\n");
  std::vector<double> samples;
  for (int i = 0; i < keystrokes; ++i) {
    const std::string key(1, static_cast<char>('a' + i % 26));
    const auto start = Clock::now();
    input->send(ssh::SshData{key});
    ours.page.wait_for(key);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  input->send(ssh::SshData{"\x03"});
  input->send(ssh::SshData{"exit\r"});
  ours.page.wait_for("[SSH session ended]");
  ours.app->clear_events();
  return median(samples);
}

double reference_echo_us(int port, const std::filesystem::path& key, int keystrokes) {
  int to_ssh[2], from_ssh[2];
  if (::pipe(to_ssh) != 0 || ::pipe(from_ssh) != 0) std::exit(1);
  const pid_t pid = spawn_ssh(ssh_args(port, key, "stty -icanon; echo ready; cat"), to_ssh[0], from_ssh[1]);
  ::close(to_ssh[0]);
  ::close(from_ssh[1]);
  std::string seen;
  const auto read_until = [&](const std::string& text) {
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
      const ssize_t got = ::read(from_ssh[0], buffer, sizeof buffer);
      if (got <= 0) std::exit(1);
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    seen.clear();
  };
  read_until("ready");
  std::vector<double> samples;
  for (int i = 0; i < keystrokes; ++i) {
    const std::string key(1, static_cast<char>('a' + i % 26));
    const auto start = Clock::now();
    if (::write(to_ssh[1], key.data(), 1) != 1) std::exit(1);
    read_until(key);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::close(to_ssh[1]);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(from_ssh[0]);
  return median(samples);
}

void report(const char* what, const char* unit, const std::vector<double>& ours, const std::vector<double>& reference) {
  const auto [omin, omax] = std::minmax_element(ours.begin(), ours.end());
  const auto [rmin, rmax] = std::minmax_element(reference.begin(), reference.end());
  std::printf("%s: ours %.1f %s (%.1f-%.1f), ssh -tt %.1f %s (%.1f-%.1f), ratio %.3f\n", what, median(ours), unit, *omin,
              *omax, median(reference), unit, *rmin, *rmax, median(ours) / median(reference));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int megabytes = argc > 2 ? std::atoi(argv[2]) : 100;
  const int keystrokes = argc > 3 ? std::atoi(argv[3]) : 1000;

  // Static, so that it is stopped on every way out, std::exit included.
  static kestrune::testing::SshdServer sshd;
  if (!sshd.available()) return std::fprintf(stderr, "sshd: %s\n", sshd.why().c_str()), 1;
  const auto& folder = sshd.folder();
  const auto key = folder.path() / "client_ed25519";
  if (std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + key.string() + "'").c_str()) != 0) return 1;
  std::ifstream pub(key.string() + ".pub");
  std::string public_key((std::istreambuf_iterator<char>(pub)), {});
  sshd.write_authorized_keys(public_key);

  // Printable lines, as a log or source file a user would cat.
  const auto file = folder.path() / "payload.txt";
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(7);
    std::string line;
    for (std::uint64_t written = 0; written < static_cast<std::uint64_t>(megabytes) << 20; written += line.size()) {
      line.assign(40 + random() % 80, 'x');
      for (auto& c : line) c = static_cast<char>(' ' + random() % 95);
      line += '\n';
      out << line;
    }
  }
  ::chmod(file.c_str(), 0644);

  Ours ours;
  ours.port = sshd.port();
  ours.user = sshd.user();
  ours.keys_dir = folder.path() / "ours";
  ours.pair = {key, public_key};
  shell::AppBuilder builder;
  builder.handler([](shell::Call&) { return false; });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  ours.app = std::move(*built);
  ours.app->set_event_listener([&](std::string_view, const std::string& payload) { ours.page.take(payload); });

  std::vector<double> cat_ours, cat_ref, echo_ours, echo_ref;
  for (int round = 1; round <= rounds; ++round) {
    // Alternate which goes first so neither always meets a warmer cache.
    if (round % 2) {
      cat_ours.push_back(ours_cat_ms(ours, file.string()));
      cat_ref.push_back(reference_cat_ms(sshd.port(), key, file.string()));
      echo_ours.push_back(ours_echo_us(ours, keystrokes));
      echo_ref.push_back(reference_echo_us(sshd.port(), key, keystrokes));
    } else {
      cat_ref.push_back(reference_cat_ms(sshd.port(), key, file.string()));
      cat_ours.push_back(ours_cat_ms(ours, file.string()));
      echo_ref.push_back(reference_echo_us(sshd.port(), key, keystrokes));
      echo_ours.push_back(ours_echo_us(ours, keystrokes));
    }
    std::printf("round %d: cat ours %.0f ms, ssh -tt %.0f ms; echo ours %.1f us, ssh -tt %.1f us\n", round,
                cat_ours.back(), cat_ref.back(), echo_ours.back(), echo_ref.back());
    std::fflush(stdout);
  }
  std::printf("%d MB cat, %d keystrokes, %d rounds\n", megabytes, keystrokes, rounds);
  report("cat to the page", "ms", cat_ours, cat_ref);
  report("keystroke echo", "us", echo_ours, echo_ref);
  return 0;
}

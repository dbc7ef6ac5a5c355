// The terminal commands through a headless shell with real shells on real pseudo-terminals. The
// page's channel arrives as "__channel__:<id>" events; each test waits for the text it expects.

#include <poll.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/area_shell.h"
#include "commands/terminal/terminal_command_table.h"
#include "commands/terminal/terminal_manager.h"
#include "support/proc_parent.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_folder.h"

namespace kestrune::commands::terminal {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::uint32_t kChannel = 7;
const std::string kChannelEvent = "__channel__:" + std::to_string(kChannel);

// The channel's messages, joined, as the page would show them.
class Terminals {
 public:
  Terminals() {
    app_ = testing::make_area_shell({kCommands}, [this](shell::AppHandle& app) { app.manage(manager_); });
    app_.shell->set_event_listener([this](std::string_view name, const std::string& payload) {
      if (name != kChannelEvent) return;
      std::lock_guard lock(mutex_);
      messages_.push_back(json::parse(payload).get<std::string>());
      seen_ += messages_.back();
      changed_.notify_all();
    });
  }

  shell::Reply invoke(std::string_view command, json payload = json::object()) {
    return app_.invoke(command, std::move(payload));
  }

  json spawn(const json& extra = json::object()) {
    json args = {{"name", "one"}, {"onOutput", "__CHANNEL__:" + std::to_string(kChannel)}};
    args.update(extra);
    auto reply = invoke("spawn_terminal", args);
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }

  void type(const std::string& id, const std::string& text) {
    auto reply = invoke("send_terminal_input", {{"sessionId", id}, {"data", text}});
    ASSERT_TRUE(reply.ok) << reply.json;
  }

  // Waits until the output holds `text`; the output so far.
  std::string wait_for(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return seen_.find(text) != std::string::npos; });
    return seen_;
  }

  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  std::shared_ptr<TerminalManager> manager_ = std::make_shared<TerminalManager>();

 private:
  testing::AreaShell app_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  std::string seen_;
};

TEST(TerminalLines, SplitAndKeepTheNewestHundred) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\nc\r\n", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"abc", {"abc"}},
      {"", {}},
      {"x\ry\n", {"x\ry"}},
      {"\x1b[1mbold\x1b[0m\nrest", {"\x1b[1mbold\x1b[0m", "rest"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_output_lines(c.text), c.lines) << c.text;

  LineBuffer buffer;
  for (int i = 1; i <= 150; ++i) buffer.append(std::to_string(i) + "\r\n");
  ASSERT_EQ(buffer.lines.size(), 100u);
  EXPECT_EQ(buffer.lines.front(), "51");
  EXPECT_EQ(buffer.lines.back(), "150");
  EXPECT_EQ(buffer.tail(3), "148\n149\n150");
  EXPECT_EQ(buffer.tail(0), "");
  EXPECT_EQ(std::ranges::count(buffer.tail(1000), '\n'), 99);
  EXPECT_EQ(tail_lines({}, 5), "");
}

class EachShell : public ::testing::TestWithParam<const char*> {};

TEST_P(EachShell, RunsTypedCommandsAndFollowsResizes) {
  // An empty home: the shell reads none of the user's startup files, which may be slow or wait
  // on a lock that another killed shell left.
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("SHELL", GetParam()).set("HOME", home.str());
  Terminals terminals;
  const json info = terminals.spawn();
  const std::string id = info["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(info["name"], "one");
  EXPECT_TRUE(info["pid"].is_number());

  terminals.type(id, "stty size; echo sized-$((1+1))\r");
  EXPECT_NE(terminals.wait_for("sized-2").find("24 80"), std::string::npos);
  ASSERT_TRUE(terminals.invoke("resize_terminal", {{"sessionId", id}, {"rows", 40}, {"cols", 120}}).ok);
  terminals.type(id, "stty size; echo resized-$((2+1))\r");
  EXPECT_NE(terminals.wait_for("resized-3").find("40 120"), std::string::npos);

  // The buffered lines hold the same output.
  auto tail = terminals.invoke("get_terminal_output", {{"sessionId", id}, {"lines", 100}});
  ASSERT_TRUE(tail.ok);
  EXPECT_NE(json::parse(tail.json).get<std::string>().find("40 120"), std::string::npos);
  EXPECT_TRUE(terminals.invoke("close_terminal", {{"sessionId", id}}).ok);
}
INSTANTIATE_TEST_SUITE_P(Shells, EachShell, ::testing::Values("/bin/bash", "/bin/sh"));

TEST(TerminalSessions, TheShellSeesOnlyTheAllowListAndItsOwnTerminalSettings) {
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/sh").set("HOME", home.str()).unset("LANG").set("ANTHROPIC_API_KEY", "sk-secret");
  env.set("EDITOR", "ed").set("TERM", "dumb");
  Terminals terminals;
  const std::string id = terminals.spawn()["id"];
  terminals.type(id, "env; pwd; echo done-$((3*3))\r");
  const std::string out = terminals.wait_for("done-9");
  for (const char* expected : {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=en_US.UTF-8", "EDITOR=ed"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected;
  EXPECT_EQ(out.find("sk-secret"), std::string::npos);
  EXPECT_EQ(out.find("TERM=dumb"), std::string::npos);
  EXPECT_NE(out.find("\r\n" + home.str() + "\r\n"), std::string::npos) << "starts in the home folder";
  terminals.invoke("close_terminal", {{"sessionId", id}});
}

TEST(TerminalSessions, EachReadIsDecodedByItselfAndBadBytesBecomeReplacements) {
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/sh");
  Terminals terminals;
  const std::string id = terminals.spawn()["id"];
  // "é" split across two writes a moment apart, then a byte that is never UTF-8.
  terminals.type(id, "printf '\\303'; sleep 0.3; printf '\\251\\n'; printf 'x\\377y\\n'; echo end-$((4+4))\r");
  const std::string out = terminals.wait_for("end-8");
  EXPECT_EQ(out.find("é"), std::string::npos);
  EXPECT_NE(out.find("\xEF\xBF\xBD\r\n"), std::string::npos);
  EXPECT_NE(out.find("x\xEF\xBF\xBDy"), std::string::npos);
  terminals.invoke("close_terminal", {{"sessionId", id}});
}

TEST(TerminalSessions, CloseEndsAShellThatIgnoresInterruptEndOfInputAndHangUp) {
  testing::TempFolder folder;
  const auto stubborn = folder.script("stubborn", "trap '' INT HUP TERM\necho ready\nwhile :; do read line; done");
  testing::ScopedEnv env;
  env.set("SHELL", stubborn.string());
  Terminals terminals;
  const std::string id = terminals.spawn()["id"];
  terminals.wait_for("ready");
  std::weak_ptr<TerminalSession> session = terminals.manager_->find(id);
  const int pid = session.lock()->pid().value();

  auto closed = terminals.invoke("close_terminal", {{"sessionId", id}});
  EXPECT_TRUE(closed.ok) << closed.json;
  EXPECT_EQ(closed.json, "null");
  EXPECT_NE(::kill(pid, 0), 0) << "the shell was killed and reaped";
  // The session is gone, and its end joined the reader thread.
  EXPECT_TRUE(session.expired()) << "the reader thread ended";
  EXPECT_EQ(json::parse(terminals.invoke("list_terminals").json), json::array());
}

// A process the shell left behind in a session of its own keeps writing to the terminal: the
// close still ends the reader and returns.
TEST(TerminalSessions, CloseReturnsWhileALeftBehindProcessKeepsWriting) {
  testing::TempFolder folder;
  const auto leaving = folder.script("leaving", "setsid yes flood &\necho \"flooder=$!;\"\nexec sleep 600");
  testing::ScopedEnv env;
  env.set("SHELL", leaving.string());
  Terminals terminals;
  const std::string id = terminals.spawn()["id"];
  const std::string out = terminals.wait_for("flood\r\nflood\r\n");
  const auto at = out.find("flooder=");
  ASSERT_NE(at, std::string::npos) << out;
  const pid_t flooder = static_cast<pid_t>(std::stol(out.substr(at + 8)));
  struct Ender {
    pid_t pid;
    ~Ender() { ::kill(pid, SIGKILL); }
  } ender{flooder};
  std::weak_ptr<TerminalSession> session = terminals.manager_->find(id);

  auto closing = std::async(std::launch::async, [&] { return terminals.invoke("close_terminal", {{"sessionId", id}}); });
  const bool returned = closing.wait_for(60s) == std::future_status::ready;
  // Ended here if it did not, so that a failure does not hang the test.
  if (!returned) ::kill(flooder, SIGKILL);
  EXPECT_TRUE(returned) << "the close waited on the flooding process";
  EXPECT_EQ(closing.get().json, "null");
  EXPECT_TRUE(session.expired()) << "the reader thread ended";
}

// The process id printed after `mark` (as "mark<digits>"), past the echo of the typed line.
pid_t pid_after(const std::string& out, const std::string& mark) {
  for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const auto digits = at + mark.size();
    if (digits < out.size() && std::isdigit(static_cast<unsigned char>(out[digits])))
      return static_cast<pid_t>(std::stol(out.substr(digits)));
  }
  return -1;
}

// Whether the process `pid` runs sleep, waiting up to a minute for its start.
bool runs_sleep(pid_t pid) {
  const auto bound = std::chrono::steady_clock::now() + 60s;
  do {
    if (testing::proc_program(pid) == "sleep") return true;
    ::poll(nullptr, 0, 10);
  } while (std::chrono::steady_clock::now() < bound);
  return false;
}

// A tab's close, and the application's quit (which ends every session), give the shell the hang-up
// a closed terminal window gives, and the time to pass it on: its jobs end with it, but a job the
// user started with nohup or disowned stays theirs, as it does when a terminal window closes.
TEST(TerminalSessions, TheHangUpEndsTheShellsJobsButNotThoseTheUserKept) {
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "close");
    testing::TempFolder home;
    testing::ScopedEnv env;
    env.set("SHELL", "/bin/bash").set("HOME", home.str());
    Terminals terminals;
    const std::string id = terminals.spawn()["id"];
    terminals.type(id,
                    "sleep 7005 & echo \"job=$!;\"; nohup sleep 7006 >/dev/null 2>&1 & echo \"kept=$!;\"; "
                    "sleep 7007 & disown; echo \"disowned=$!;\"; echo listed-$((2+3))\r");
    const std::string out = terminals.wait_for("listed-5", 60s);
    struct Job {
      const char* mark;
      bool ends;
      int handle = -1;
    };
    Job jobs[] = {{"job=", true}, {"kept=", false}, {"disowned=", false}};
    for (auto& job : jobs) {
      const pid_t pid = pid_after(out, job.mark);
      ASSERT_GT(pid, 0) << job.mark << out;
      // Opened while the job runs: the handle names it and nothing else whenever it ends.
      job.handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      ASSERT_GE(job.handle, 0) << job.mark;
      // Once it runs sleep, nohup has made it ignore the hang-up (an ignored signal stays so).
      EXPECT_TRUE(runs_sleep(pid)) << job.mark;
    }
    if (quit) {
      terminals.manager_->shut_down_all();
    } else {
      EXPECT_TRUE(terminals.invoke("close_terminal", {{"sessionId", id}}).ok);
    }
    for (auto& job : jobs) {
      pollfd ended{job.handle, POLLIN, 0};
      if (job.ends) {
        EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << job.mark << " outlived the shell";
      } else {
        // The shell has left: whatever it passed the hang-up on to has it already.
        EXPECT_EQ(::poll(&ended, 1, 0), 0) << job.mark << " was ended";
      }
      ::syscall(SYS_pidfd_send_signal, job.handle, SIGKILL, nullptr, 0);
      ::close(job.handle);
    }
  }
}

// This process's children whose command line starts with `name`.
std::vector<pid_t> children_named(const std::string& name) {
  std::vector<pid_t> found;
  for (const pid_t pid : testing::own_children())
    if (testing::proc_program(pid) == name) found.push_back(pid);
  return found;
}

// The process that keeps a tab's terminal open should this program be killed holds the terminal
// only in a socket's unread message: a descriptor of the terminal itself could be opened again
// through /proc/<pid>/fd by any program of the user (the holder is a shell, readable as theirs
// are), to read what the terminal shows and type into it. It holds no variable but PATH, and ends
// with the tab.
TEST(TerminalSessions, TheHolderKeepsTheTerminalWhereNoOtherProgramOpensIt) {
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/sh").set("HOME", home.str());
  Terminals terminals;
  const std::string id = terminals.spawn()["id"];
  const auto holders = children_named("kestrune-terminal-hold");
  ASSERT_EQ(holders.size(), 1u);
  const std::string proc = "/proc/" + std::to_string(holders[0]);
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, holders[0], 0));
  ASSERT_GE(handle, 0);
  std::ifstream environ_file(proc + "/environ");
  const std::string environment((std::istreambuf_iterator<char>(environ_file)), {});
  EXPECT_EQ(environment, std::string("PATH=/usr/bin:/bin") + '\0');
  std::map<std::string, std::string> held;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd"))
    held[fd.path().filename().string()] = std::filesystem::read_symlink(fd.path()).string();
  ASSERT_TRUE(held.contains("3")) << "the terminal is not held";
  EXPECT_TRUE(held["3"].starts_with("socket:")) << held["3"];
  for (const auto& [fd, target] : held) {
    EXPECT_FALSE(target == "/dev/ptmx" || target.starts_with("/dev/pts/")) << fd << " is the terminal " << target;
  }
  EXPECT_TRUE(terminals.invoke("close_terminal", {{"sessionId", id}}).ok);
  pollfd ended{handle, POLLIN, 0};
  EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << "the holder outlived the tab";
  ::close(handle);
}

// A holder that another program killed is replaced at once: without one, a kill -9 of this program
// would close the tab's terminal beneath its shell, which may then leave on the end of its input
// without passing the hang-up on to its jobs.
TEST(TerminalSessions, AKilledHolderIsReplaced) {
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/sh").set("HOME", home.str());
  Terminals terminals;
  const std::string id = terminals.spawn()["id"];
  const auto holders = children_named("kestrune-terminal-hold");
  ASSERT_EQ(holders.size(), 1u);
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, holders[0], 0));
  ASSERT_GE(handle, 0);
  ASSERT_EQ(::kill(holders[0], SIGKILL), 0);
  pollfd ended{handle, POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, 60'000), 1);
  ::close(handle);
  // The reader starts the next one as soon as it learns of the end; it is looked for until then.
  std::vector<pid_t> next;
  const auto bound = std::chrono::steady_clock::now() + 60s;
  const auto replaced = [&] {
    next = children_named("kestrune-terminal-hold");
    return !next.empty() && next != holders;
  };
  while (!replaced() && std::chrono::steady_clock::now() < bound) {
    ::poll(nullptr, 0, 10);
  }
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NE(next[0], holders[0]);
  // It holds the terminal as the first did, and ends with the tab.
  const std::string fd3 = std::filesystem::read_symlink("/proc/" + std::to_string(next[0]) + "/fd/3").string();
  EXPECT_TRUE(fd3.starts_with("socket:")) << fd3;
  const int next_handle = static_cast<int>(::syscall(SYS_pidfd_open, next[0], 0));
  ASSERT_GE(next_handle, 0);
  EXPECT_TRUE(terminals.invoke("close_terminal", {{"sessionId", id}}).ok);
  pollfd gone{next_handle, POLLIN, 0};
  EXPECT_EQ(::poll(&gone, 1, 60'000), 1) << "the new holder outlived the tab";
  ::close(next_handle);
  EXPECT_EQ(children_named("kestrune-terminal-hold"), std::vector<pid_t>{});
}

// The lines the stand-in writes up to its "ready"; none when it ends or stays silent first.
std::optional<std::vector<std::string>> lines_until_ready(int fd) {
  std::vector<std::string> lines;
  while (auto line = testing::next_line(fd, 120s)) {
    if (*line == "ready") return lines;
    lines.push_back(std::move(*line));
  }
  return std::nullopt;
}

// A kill -9 of the application closes every tab's terminal at once, with no exit hook run: each
// terminal's holder then gives its shell the hang-up, and the shell passes it on to its jobs. The
// shell gets that one hang-up and no other: bash, given a second one while it handles the first
// (from the guardian, or a second signal of the same hang-up), leaves at once without passing
// anything on, and about every other job stayed. Also when another program had killed a tab's
// holder and the tab has another by now. Several rounds, as the loss came with the timing.
TEST(TerminalSessions, NoTabsJobOutlivesAKill9) {
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/bash").set("HOME", home.str());
  for (const char* how : {"", "kill-holder"}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::string(*how ? how : "plain") + " round " + std::to_string(round));
      std::vector<std::string> words = {"9" + std::to_string(::getpid()), "2"};
      if (*how) words.emplace_back(how);
      const testing::StandIn app = testing::start_stand_in(KESTRUNE_HELD_TERMINALS, words);
      ASSERT_GT(app.pid, 0);
      const auto said = lines_until_ready(app.out);
      ::close(app.out);
      std::vector<int> jobs;
      for (const auto& line : said.value_or(std::vector<std::string>{})) {
        if (!line.starts_with("job ")) continue;
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(line.substr(4)), 0));
        if (handle >= 0) jobs.push_back(handle);
      }
      ::kill(app.pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(app.pid, &status, 0), app.pid);
      ASSERT_TRUE(said.has_value()) << "the stand-in ended with " << status << " before it was ready";
      ASSERT_EQ(jobs.size(), 2u);
      for (const int job : jobs) {
        pollfd ended{job, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << "a tab's job outlived the kill -9";
        ::syscall(SYS_pidfd_send_signal, job, SIGKILL, nullptr, 0);
        ::close(job);
      }
    }
  }
}

TEST(TerminalSessions, UnknownIdsRenamesAndListing) {
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/sh");
  Terminals terminals;
  EXPECT_EQ(json::parse(terminals.invoke("list_terminals").json), json::array());
  const std::string first = terminals.spawn()["id"];
  const std::string second = terminals.spawn({{"name", "two"}})["id"];
  EXPECT_NE(first, second);
  ASSERT_TRUE(terminals.invoke("rename_terminal", {{"sessionId", first}, {"newName", ""}}).ok);
  std::map<std::string, std::string> names;
  for (const auto& info : json::parse(terminals.invoke("list_terminals").json)) names[info["id"]] = info["name"];
  EXPECT_EQ(names, (std::map<std::string, std::string>{{first, ""}, {second, "two"}}));

  ASSERT_TRUE(terminals.invoke("close_terminal", {{"sessionId", first}}).ok);
  const std::pair<const char*, json> unknown[] = {
      {"send_terminal_input", {{"sessionId", first}, {"data", "x"}}},
      {"resize_terminal", {{"sessionId", first}, {"rows", 1}, {"cols", 1}}},
      {"get_terminal_output", {{"sessionId", first}, {"lines", 1}}},
      {"rename_terminal", {{"sessionId", first}, {"newName", "x"}}},
      {"close_terminal", {{"sessionId", first}}},
  };
  for (const auto& [command, args] : unknown) {
    auto reply = terminals.invoke(command, args);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(json::parse(reply.json), "Terminal " + first + " not found") << command;
  }
  EXPECT_EQ(json::parse(terminals.invoke("list_terminals").json).size(), 1u);
  terminals.invoke("close_terminal", {{"sessionId", second}});
}

TEST(TerminalSessions, BusyWhileAProgramOtherThanTheShellHoldsTheTerminal) {
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/bash").set("HOME", home.str());
  Terminals terminals;
  const std::string busy = terminals.spawn()["id"];
  const std::string idle = terminals.spawn({{"name", "two"}})["id"];
  const auto busy_list = [&] { return json::parse(terminals.invoke("list_busy_terminals").json); };
  // Both shells at their prompts, with whatever they ran at their start done.
  terminals.type(idle, "echo idle-$((1+1))\r");
  terminals.type(busy, "echo ready-$((1+2))\r");
  terminals.wait_for("idle-2");
  terminals.wait_for("ready-3");
  EXPECT_EQ(busy_list(), json::array());

  // The marker is printed by the program itself, so it holds the terminal's foreground by then.
  terminals.type(busy, "/usr/bin/python3 -c \"print('held-' + 'now'); import sys; sys.stdin.read()\"\r");
  terminals.wait_for("held-now");
  EXPECT_EQ(busy_list(), (json::array({{{"sessionId", busy}, {"program", "python3"}}})));

  // Back at the prompt once the program has read the end of its input and the shell has run the
  // next command.
  terminals.type(busy, "\x04");
  terminals.type(busy, "echo back-$((2+2))\r");
  terminals.wait_for("back-4");
  EXPECT_EQ(busy_list(), json::array());
  for (const auto& id : {busy, idle}) EXPECT_TRUE(terminals.invoke("close_terminal", {{"sessionId", id}}).ok);
  EXPECT_EQ(busy_list(), json::array());
}

TEST(TerminalSessions, FailedStartsRegisterNothing) {
  testing::ScopedEnv env;
  env.set("SHELL", "/bin/sh");
  Terminals terminals;
  auto missing_folder = terminals.invoke(
      "spawn_terminal", {{"name", "x"}, {"workingDirectory", "/no/such/folder"}, {"onOutput", "__CHANNEL__:7"}});
  EXPECT_FALSE(missing_folder.ok);
  EXPECT_EQ(json::parse(missing_folder.json), "Failed to spawn shell: No such file or directory (os error 2)");

  auto no_channel = terminals.invoke("spawn_terminal", {{"name", "x"}});
  EXPECT_FALSE(no_channel.ok);
  EXPECT_NE(no_channel.json.find("onOutput"), std::string::npos) << no_channel.json;
  EXPECT_EQ(json::parse(terminals.invoke("list_terminals").json), json::array());
  EXPECT_TRUE(terminals.messages().empty());
}

}  // namespace
}  // namespace kestrune::commands::terminal

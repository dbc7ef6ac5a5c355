// The page's local MCP commands through a headless application: a scripted server that
// misbehaves on purpose, the npm reference servers, and the remote health probe.
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include <signal.h>

#include <spdlog/sinks/base_sink.h>

#include <condition_variable>

#include "base/logger.h"
#include "commands/area_shell.h"
#include "commands/local_mcp/local_mcp_client.h"
#include "commands/local_mcp/local_mcp_command_table.h"
#include "commands/local_mcp/local_mcp_commands.h"
#include "commands/local_mcp/mcp_health.h"
#include "commands/local_mcp/route_tool_call.h"
#include "commands/extensions/extension_runner.h"
#include "fakes/fake_server.h"
#include "process/secret_env.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::local_mcp {
namespace {

using nlohmann::json;

const std::string kScripted = std::string(KESTRUNE_LOCAL_MCP_FIXTURES) + "/scripted_server.mjs";
const std::string kServers = KESTRUNE_MCP_SERVERS;

json scripted(std::string name = "s", std::vector<std::string> options = {}) {
  std::vector<std::string> args{kScripted};
  args.insert(args.end(), options.begin(), options.end());
  return {{"name", name}, {"command", "node"}, {"args", args}};
}

// Waits until the process has ended, without reaping it (the client does that at its stop).
void wait_for_exit(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(fd, 0);
  pollfd ended{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, -1), 1);
  ::close(fd);
}

struct Answer {
  bool ok;
  json value;
};

struct LocalMcpCommands : ::testing::Test {
  testing::AreaShell app = testing::make_area_shell({kCommands});

  Answer call(std::string_view command, json args = json::object()) {
    auto reply = app.invoke(command, std::move(args));
    return {reply.ok, json::parse(reply.json)};
  }
  json ok(std::string_view command, json args = json::object()) {
    auto answer = call(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  }
  std::string failure(std::string_view command, json args = json::object()) {
    auto answer = call(command, std::move(args));
    EXPECT_FALSE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }
  json tool_call(std::string server, std::string tool, json arguments = json::object()) {
    return call("local_mcp_call_tool", {{"serverName", server}, {"toolName", tool}, {"arguments", arguments}}).value;
  }
  void TearDown() override {
    call("local_mcp_stop_all");
    set_reply_line_timeout(std::chrono::seconds(30));
    set_request_timeout(std::chrono::seconds(120));
  }
};

TEST_F(LocalMcpCommands, StartCallRestartStop) {
  EXPECT_EQ(ok("local_mcp_status"), json::array());
  EXPECT_EQ(ok("local_mcp_stop", {{"name", "none"}}), nullptr);
  EXPECT_EQ(ok("local_mcp_stop_all"), nullptr);

  const auto started = app.invoke("local_mcp_start", {{"config", scripted()}});
  ASSERT_TRUE(started.ok) << started.json;
  const std::string listed = R"([{"name":"echo","description":"Echoes","inputSchema":{"type":"object"}},)"
                             R"({"name":"two","description":null,"inputSchema":null}])";
  EXPECT_EQ(started.json, listed);
  const json tools = json::parse(started.json);
  EXPECT_EQ(app.invoke("local_mcp_status").json, R"([{"name":"s","connected":true,"tools":)" + listed +
                                                     R"(,"error":null}])");
  struct Case {
    std::string tool;
    json reply;
  };
  const std::vector<Case> calls = {
      {"echo", {{"content", "Echo: hi"}, {"isError", false}}},
      {"two", {{"content", "a\nb\n{\"data\":\"AA==\",\"mimeType\":\"image/png\",\"type\":\"image\"}"}, {"isError", false}}},
      {"raw", {{"content", "{\n  \"value\": 1\n}"}, {"isError", false}}},
      {"iserror", {{"content", "nope"}, {"isError", true}}},
      {"iserror-text", {{"content", ""}, {"isError", false}}},
      {"fail", "MCP error -32602: bad"},
      {"error-null", "MCP error -1: Unknown MCP error"},
  };
  for (const auto& c : calls) EXPECT_EQ(tool_call("s", c.tool, {{"message", "hi"}}), c.reply) << c.tool;
  EXPECT_EQ(tool_call("t", "echo"), "MCP server 't' not connected");
  // The reply's member order is fixed: content, then isError.
  EXPECT_EQ(app.invoke("local_mcp_call_tool", {{"serverName", "s"}, {"toolName", "iserror"}, {"arguments", nullptr}}).json,
            R"({"content":"nope","isError":true})");

  EXPECT_EQ(ok("local_mcp_restart", {{"name", "s"}}), tools);
  EXPECT_EQ(failure("local_mcp_restart", {{"name", "t"}}), "MCP server 't' not found");
  ok("local_mcp_start", {{"config", scripted("t")}});
  EXPECT_EQ(ok("local_mcp_status").size(), 2U);
  EXPECT_EQ(ok("local_mcp_stop", {{"name", "s"}}), nullptr);
  EXPECT_EQ(ok("local_mcp_status").size(), 1U);
  EXPECT_EQ(ok("local_mcp_stop_all"), nullptr);
  EXPECT_EQ(ok("local_mcp_status"), json::array());
  EXPECT_EQ(failure("local_mcp_start", {{"config", {{"name", "x"}}}}),
            "invalid args `config` for command `local_mcp_start`: missing field `command`");
}

TEST_F(LocalMcpCommands, MisbehavingServers) {
  ok("local_mcp_start", {{"config", scripted("noisy", {"--banner"})}});
  EXPECT_EQ(tool_call("noisy", "echo", {{"message", "through"}}), json({{"content", "Echo: through"}, {"isError", false}}));
  ok("local_mcp_start", {{"config", scripted("late")}});
  ok("local_mcp_start", {{"config", scripted("chatty", {"--chatter=100"})}});

  EXPECT_EQ(failure("local_mcp_start", {{"config", scripted("gone", {"--exit"})}}),
            "MCP initialize failed for 'gone': MCP server closed stdout (process exited)");
  EXPECT_EQ(failure("local_mcp_start", {{"config", {{"name", "none"}, {"command", "/no/such/program"}}}}),
            "Failed to spawn MCP server 'none' (command: '/no/such/program'): No such file or directory");
  set_reply_line_timeout(std::chrono::milliseconds(300));
  EXPECT_EQ(failure("local_mcp_start", {{"config", scripted("mute", {"--silent"})}}),
            "MCP initialize failed for 'mute': MCP server response timeout (30s)");
  // A late reply is skipped by the next request, whose own reply follows it; the server was told
  // the call was given up, once, with the text the caller got.
  EXPECT_EQ(tool_call("late", "slow"), "MCP server response timeout (30s)");
  set_reply_line_timeout(std::chrono::seconds(30));
  EXPECT_EQ(tool_call("late", "echo", {{"message", "next"}}), json({{"content", "Echo: next"}, {"isError", false}}));
  const json told = json::parse(tool_call("late", "cancelled")["content"].get<std::string>());
  ASSERT_EQ(told.size(), 1U) << told.dump();
  EXPECT_TRUE(told[0]["requestId"].is_number_unsigned()) << told.dump();
  EXPECT_EQ(told[0]["reason"], "MCP server response timeout (30s)");
  // Lines within the per-line limit never end a request; the overall limit does. The lines come
  // far more often than the per-line limit, which the overall one outlasts.
  set_reply_line_timeout(std::chrono::seconds(2));
  set_request_timeout(std::chrono::seconds(5));
  EXPECT_EQ(tool_call("chatty", "echo"), "MCP server response timeout (5s)");
  set_reply_line_timeout(std::chrono::seconds(30));
  set_request_timeout(std::chrono::seconds(120));

  const pid_t late_pid = app.state->local_mcp_servers->entries.at("late")->child->pid();
  EXPECT_EQ(tool_call("late", "quit"), "MCP server closed stdout (process exited)");
  wait_for_exit(late_pid);
  // A dead server stays listed until it is stopped, shown as stopped.
  const json rows = ok("local_mcp_status");
  EXPECT_EQ(rows.size(), 3U);
  for (const auto& row : rows) {
    EXPECT_EQ(row["connected"], row["name"] != "late") << row.dump();
    EXPECT_EQ(row["error"], row["name"] == "late" ? json("MCP server process exited") : json(nullptr)) << row.dump();
  }
  EXPECT_FALSE(call("local_mcp_call_tool", {{"serverName", "late"}, {"toolName", "echo"}, {"arguments", {}}}).ok);
  // A restart whose program no longer starts leaves no server behind.
  testing::TempFolder folder;
  const auto copy = folder.path() / "copy.mjs";
  std::filesystem::copy_file(kScripted, copy);
  ok("local_mcp_start", {{"config", {{"name", "moved"}, {"command", "node"}, {"args", {copy.string()}}}}});
  std::filesystem::remove(copy);
  EXPECT_TRUE(failure("local_mcp_restart", {{"name", "moved"}}).starts_with("MCP initialize failed for 'moved': "));
  for (const auto& row : ok("local_mcp_status")) EXPECT_NE(row["name"], "moved");
}

// A server that says why it will not start may name its own argument and environment values: the
// page is answered its words with those values hidden, and the client's own words as they are
// (the arguments "30" and "srv" are no part of "timeout (30s)" or "server").
TEST_F(LocalMcpCommands, AFailedStartShowsTheServersWordsWithoutItsOwnValues) {
  const json keyed = {{"name", "keyed"},
                      {"command", "sh"},
                      {"args", {"-c", "read line; echo \"no key: --token $1, API_TOKEN=$API_TOKEN\" >&2; exit 2", "srv",
                                "tok-5ecret-71"}},
                      {"env", {{"API_TOKEN", "env-5ecret-13"}}}};
  EXPECT_EQ(failure("local_mcp_start", {{"config", keyed}}),
            "MCP initialize failed for 'keyed': MCP server closed stdout (process exited)\n"
            "Last lines of the server's standard error:\nno key: --token ***, API_TOKEN=***");
  const json mute = {{"name", "mute"}, {"command", "sh"}, {"args", {"-c", "sleep \"$1\"", "srv", "30"}}};
  set_reply_line_timeout(std::chrono::milliseconds(300));
  EXPECT_EQ(failure("local_mcp_start", {{"config", mute}}),
            "MCP initialize failed for 'mute': MCP server response timeout (30s)");
  set_reply_line_timeout(std::chrono::seconds(30));
}

// A reply line past the cap is the server's error, not a 17 MiB string kept and parsed; the rest
// of that line is dropped and the next request is answered.
TEST_F(LocalMcpCommands, AnOverlongReplyLineIsRefused) {
  ok("local_mcp_start", {{"config", scripted()}});
  EXPECT_EQ(tool_call("s", "huge"), "Read from MCP server stdout: line longer than 16777216 bytes");
  EXPECT_EQ(tool_call("s", "echo", {{"message", "after"}}), json({{"content", "Echo: after"}, {"isError", false}}));
}

// A server that never answers holds up its own callers only: the status, the other servers'
// calls and its own stop go through while its request is in flight.
TEST_F(LocalMcpCommands, ASilentServerHoldsUpNoOtherCommand) {
  testing::TempFolder folder;
  const auto fifo = folder.path() / "in-flight";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto config = scripted("quiet");
  config["env"] = {{"MCP_SIGNAL_FIFO", fifo.string()}};
  ok("local_mcp_start", {{"config", config}});
  ok("local_mcp_start", {{"config", scripted("other")}});
  auto hanging = std::async(std::launch::async, [&] { return tool_call("quiet", "hang"); });
  {
    std::ifstream signal(fifo);  // opens once the server has the request
    std::string line;
    ASSERT_TRUE(std::getline(signal, line));
  }
  EXPECT_EQ(ok("local_mcp_status").size(), 2U);
  EXPECT_EQ(tool_call("other", "echo", {{"message", "meanwhile"}}),
            json({{"content", "Echo: meanwhile"}, {"isError", false}}));
  EXPECT_EQ(hanging.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ok("local_mcp_start", {{"config", scripted("third")}});
  EXPECT_EQ(ok("local_mcp_status").size(), 3U);
  // Stopping it ends the request in flight, which says the server was stopped (a server that
  // exits of itself closes its output instead: "late" above).
  EXPECT_EQ(ok("local_mcp_stop", {{"name", "quiet"}}), nullptr);
  EXPECT_EQ(hanging.get(), "MCP server was stopped before it answered");
  EXPECT_EQ(ok("local_mcp_status").size(), 2U);
}

// A server that floods its own requests and stops reading its input holds no call past its limit:
// each call, the next ones too, fails with the limit's text, as the answers to the flood wait for
// the server and never for the reader; its output is read all along, and once it reads again the
// next call is answered.
TEST_F(LocalMcpCommands, AServerThatStopsReadingHoldsNoCallPastItsLimit) {
  ok("local_mcp_start", {{"config", scripted("flood")}});
  const pid_t pid = app.state->local_mcp_servers->entries.at("flood")->child->pid();
  set_request_timeout(std::chrono::seconds(1));
  for (const auto* tool : {"flood", "echo", "echo"}) {
    auto calling = std::async(std::launch::async, [&] { return tool_call("flood", tool); });
    // A failure guard only: each call ends by its own limit of one second.
    if (calling.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ::kill(pid, SIGKILL);  // lets the held call end, so the test can
      FAIL() << tool << " was held past its limit";
    }
    EXPECT_EQ(calling.get(), "MCP server response timeout (1s)") << tool;
  }
  set_request_timeout(std::chrono::seconds(120));
  ASSERT_EQ(::kill(pid, SIGUSR2), 0);
  EXPECT_EQ(tool_call("flood", "echo", {{"message", "after"}}), json({{"content", "Echo: after"}, {"isError", false}}));
}

// A server starts with the application's environment scrubbed as every child's is (the proxies and
// the user's tool settings in, every credential out, also one the environment holds after start-up
// left it), its configured pairs over it, keys among them.
TEST_F(LocalMcpCommands, ChildrenGetOurEnvironmentWithoutKeysAndTheirOwnPairs) {
  testing::ScopedEnv env;
  env.set("ANTHROPIC_API_KEY", "sk-ours");
  env.set("AWS_SECRET_ACCESS_KEY", "aws-ours");
  env.set("GPG_PASSPHRASE", "gpg-ours");
  env.set("SENTRY_DSN", "https://key-ours@o0.ingest.sentry.io/0");
  // A proxy this process's own HTTP requests never use, since the hidden value outlives the test
  // in the process: a later test's request to loopback must not go through it.
  env.set("ftp_proxy", "socks5h://u:pw-ours,x@proxy.invalid:1080");
  env.set("SSH_AUTH_SOCK", "/tmp/ssh-test/agent.1");
  env.set("LANG", "C.UTF-8");
  env.set("HTTPS_PROXY", "http://proxy.invalid:3128");
  env.set("NO_PROXY", "localhost,.internal");
  env.set("NODE_EXTRA_CA_CERTS", "/etc/corp/ca.pem");
  env.set("PIP_INDEX_URL", "https://pypi.internal/simple");
  // What main does first.
  process::hide_own_keys_from_children();
  env.set("LATE_API_KEY", "late-ours");
  auto config = scripted();
  config["env"] = {{"MY_TOKEN", "theirs"}, {"LANG", "en_GB.UTF-8"}, {"SERVER_CREDENTIALS", "theirs too"}};
  ok("local_mcp_start", {{"config", config}});
  const auto seen = json::parse(tool_call("s", "env")["content"].get<std::string>());
  const std::vector<std::pair<std::string, json>> expected = {
      {"ANTHROPIC_API_KEY", nullptr},
      {"AWS_SECRET_ACCESS_KEY", nullptr},
      {"GPG_PASSPHRASE", nullptr},
      {"SENTRY_DSN", nullptr},
      {"ftp_proxy", nullptr},
      {"LATE_API_KEY", nullptr},
      {"MY_TOKEN", "theirs"},
      {"SERVER_CREDENTIALS", "theirs too"},
      {"SSH_AUTH_SOCK", "/tmp/ssh-test/agent.1"},
      {"LANG", "en_GB.UTF-8"},
      {"HTTPS_PROXY", "http://proxy.invalid:3128"},
      {"NO_PROXY", "localhost,.internal"},
      {"NODE_EXTRA_CA_CERTS", "/etc/corp/ca.pem"},
      {"PIP_INDEX_URL", "https://pypi.internal/simple"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(seen.value(name, json(nullptr)), value) << name;
  EXPECT_TRUE(seen.contains("PATH"));
  EXPECT_TRUE(seen.contains("HOME"));
}

TEST_F(LocalMcpCommands, ReferenceServers) {
  const json everything = {{"name", "everything"},
                           {"command", "node"},
                           {"args", {kServers + "/@modelcontextprotocol/server-everything/dist/index.js", "stdio"}}};
  const json tools = ok("local_mcp_start", {{"config", everything}});
  bool has_echo = false;
  for (const auto& tool : tools) has_echo = has_echo || tool["name"] == "echo";
  EXPECT_TRUE(has_echo) << tools.dump();
  EXPECT_EQ(tool_call("everything", "echo", {{"message", "hi"}}), json({{"content", "Echo: hi"}, {"isError", false}}));

  testing::TempFolder root;
  root.write("note.txt", "filesystem says hello");
  const std::string canonical = std::filesystem::canonical(root.path()).string();
  const json filesystem = {{"name", "files"},
                           {"command", "node"},
                           {"args", {kServers + "/@modelcontextprotocol/server-filesystem/dist/index.js", canonical}}};
  ok("local_mcp_start", {{"config", filesystem}});
  const json read = tool_call("files", "read_text_file", {{"path", canonical + "/note.txt"}});
  EXPECT_EQ(read, json({{"content", "filesystem says hello"}, {"isError", false}}));
  const json outside = tool_call("files", "read_text_file", {{"path", "/etc/hostname"}});
  EXPECT_EQ(outside["isError"], true) << outside.dump();
}

// Waits for a line of the local MCP client's log (debug lines included) that holds `text`.
class LogWatch {
 public:
  explicit LogWatch(std::string text) : sink_(std::make_shared<Sink>(std::move(text))) {
    logger_->sinks().push_back(sink_);
    level_ = logger_->level();
    logger_->set_level(spdlog::level::debug);
  }
  ~LogWatch() {
    logger_->set_level(level_);
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(sink_->seen_mutex);
    return sink_->seen_changed.wait_for(lock, limit, [&] { return sink_->seen; });
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    explicit Sink(std::string wanted) : text(std::move(wanted)) {}
    void sink_it_(const spdlog::details::log_msg& message) override {
      if (std::string_view(message.payload.data(), message.payload.size()).find(text) == std::string_view::npos) return;
      std::lock_guard lock(seen_mutex);
      seen = true;
      seen_changed.notify_all();
    }
    void flush_() override {}
    std::string text;
    std::mutex seen_mutex;
    std::condition_variable seen_changed;
    bool seen = false;
  };
  std::shared_ptr<spdlog::logger> logger_ = base::logger_for(std::string(kLogTarget));
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum level_ = spdlog::level::info;
};

// The reference server asks for our roots a moment after the handshake, while nothing of ours
// waits: it is answered then (the test waits for that answer), so the roots it lists are the ones
// it got, and its request does not wait out its own time limit. Its tool that can only be called
// as a task is not listed.
TEST_F(LocalMcpCommands, TheReferenceServerIsAnsweredWhileIdle) {
  LogWatch answered("MCP server 'idle' asked for roots/list: answered");
  testing::TempFolder project;
  const std::string folder = std::filesystem::canonical(project.path()).string();
  auto server = connect_server(
      {"idle", "node", {kServers + "/@modelcontextprotocol/server-everything/dist/index.js", "stdio"}, {}}, folder);
  ASSERT_TRUE(server) << server.error();
  std::set<std::string> names;
  for (const auto& tool : (*server)->tools) names.insert(tool.name);
  EXPECT_TRUE(names.contains("echo"));
  EXPECT_TRUE(names.contains("get-roots-list"));
  EXPECT_FALSE(names.contains("simulate-research-query"));
  EXPECT_TRUE(answered.wait(std::chrono::seconds(20))) << "the server's roots request was not answered";
  const auto listed =
      locked_rpc_request(**server, "tools/call", {{"arguments", json::object()}, {"name", "get-roots-list"}});
  end_server(*server);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_NE(call_result_text(*listed).find("file://" + folder), std::string::npos) << call_result_text(*listed);
}

// The three npm reference servers driven through the page's commands: every tool listed, calls,
// the server's own requests answered (roots, pings), errors, an exit and a restart.
TEST_F(LocalMcpCommands, ReferenceServersThroughEveryCommand) {
  const auto row_of = [&](const std::string& name) {
    for (const auto& row : ok("local_mcp_status")) {
      if (row["name"] == name) return row;
    }
    return json();
  };
  const auto names_of = [](const json& tools) {
    std::set<std::string> names;
    for (const auto& tool : tools) names.insert(tool["name"].get<std::string>());
    return names;
  };
  const auto failed = [](const json& answer) { return answer.is_string() || answer["isError"] == true; };

  const json everything = {{"name", "everything"},
                           {"command", "node"},
                           {"args", {kServers + "/@modelcontextprotocol/server-everything/dist/index.js", "stdio"}}};
  const auto listed = names_of(ok("local_mcp_start", {{"config", everything}}));
  for (const char* tool : {"echo", "get-sum", "get-tiny-image", "get-roots-list", "get-structured-content"}) {
    EXPECT_TRUE(listed.contains(tool)) << tool;
  }
  EXPECT_EQ(row_of("everything")["connected"], true);
  EXPECT_EQ(tool_call("everything", "echo", {{"message", "hi"}}), json({{"content", "Echo: hi"}, {"isError", false}}));
  const json sum = tool_call("everything", "get-sum", {{"a", 2}, {"b", 3}});
  EXPECT_NE(sum["content"].get<std::string>().find('5'), std::string::npos) << sum.dump();
  const json image = tool_call("everything", "get-tiny-image");
  EXPECT_NE(image["content"].get<std::string>().find(R"("type":"image")"), std::string::npos) << image.dump();
  // The server asks for our roots: answered at once (none outside a run), not after 30 s.
  set_reply_line_timeout(std::chrono::seconds(10));
  const json roots = tool_call("everything", "get-roots-list");
  EXPECT_EQ(roots["isError"], false) << roots.dump();
  EXPECT_EQ(roots["content"].get<std::string>().find("file://"), std::string::npos) << roots.dump();
  // Started by a run, it is given the run's folder.
  testing::TempFolder project;
  const std::string folder = std::filesystem::canonical(project.path()).string();
  auto in_run = connect_server(
      {"run", "node", {kServers + "/@modelcontextprotocol/server-everything/dist/index.js", "stdio"}, {}}, folder);
  ASSERT_TRUE(in_run) << in_run.error();
  const auto listed_roots =
      locked_rpc_request(**in_run, "tools/call", {{"arguments", json::object()}, {"name", "get-roots-list"}});
  ASSERT_TRUE(listed_roots) << listed_roots.error();
  const std::string run_roots = call_result_text(*listed_roots);
  end_server(*in_run);
  EXPECT_NE(run_roots.find("file://" + folder), std::string::npos) << run_roots;
  // A tool it does not have and arguments it refuses are its errors, and the server goes on.
  EXPECT_TRUE(failed(tool_call("everything", "no-such-tool"))) << tool_call("everything", "no-such-tool").dump();
  EXPECT_TRUE(failed(tool_call("everything", "get-sum", {{"a", "two"}})));
  EXPECT_EQ(tool_call("everything", "echo", {{"message", "still"}})["content"], "Echo: still");
  // It exits: shown as stopped, its calls fail; a restart brings it back.
  const pid_t pid = app.state->local_mcp_servers->entries.at("everything")->child->pid();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  wait_for_exit(pid);
  EXPECT_EQ(row_of("everything")["connected"], false);
  EXPECT_EQ(row_of("everything")["error"], "MCP server process exited");
  EXPECT_TRUE(tool_call("everything", "echo", {{"message", "gone"}}).is_string());
  EXPECT_EQ(names_of(ok("local_mcp_restart", {{"name", "everything"}})), listed);
  EXPECT_EQ(row_of("everything")["connected"], true);
  EXPECT_EQ(tool_call("everything", "echo", {{"message", "back"}})["content"], "Echo: back");

  testing::TempFolder root;
  root.write("note.txt", "filesystem says hello");
  const std::string canonical = std::filesystem::canonical(root.path()).string();
  const json filesystem = {{"name", "files"},
                           {"command", "node"},
                           {"args", {kServers + "/@modelcontextprotocol/server-filesystem/dist/index.js", canonical}}};
  const auto file_tools = names_of(ok("local_mcp_start", {{"config", filesystem}}));
  for (const char* tool : {"read_text_file", "write_file", "list_directory", "list_allowed_directories"}) {
    EXPECT_TRUE(file_tools.contains(tool)) << tool;
  }
  EXPECT_NE(tool_call("files", "list_allowed_directories")["content"].get<std::string>().find(canonical),
            std::string::npos);
  EXPECT_EQ(tool_call("files", "write_file", {{"path", canonical + "/new.txt"}, {"content", "written"}})["isError"],
            false);
  EXPECT_EQ(tool_call("files", "read_text_file", {{"path", canonical + "/new.txt"}})["content"], "written");
  EXPECT_TRUE(failed(tool_call("files", "read_text_file", {{"path", "/etc/hostname"}})));
  EXPECT_TRUE(failed(tool_call("files", "read_text_file", {{"path", canonical + "/missing.txt"}})));

  testing::TempFolder store;
  const json memory = {{"name", "memory"},
                       {"command", "node"},
                       {"args", {kServers + "/@modelcontextprotocol/server-memory/dist/index.js"}},
                       {"env", {{"MEMORY_FILE_PATH", (store.path() / "memory.jsonl").string()}}}};
  const auto memory_tools = names_of(ok("local_mcp_start", {{"config", memory}}));
  for (const char* tool : {"create_entities", "read_graph", "search_nodes", "delete_entities"}) {
    EXPECT_TRUE(memory_tools.contains(tool)) << tool;
  }
  const json entity = {{"name", "kestrune"}, {"entityType", "app"}, {"observations", {"speaks MCP"}}};
  EXPECT_EQ(tool_call("memory", "create_entities", {{"entities", {entity}}})["isError"], false);
  // What it remembers outlives a restart: it is in its file, not in the process.
  ok("local_mcp_restart", {{"name", "memory"}});
  const std::string graph = tool_call("memory", "read_graph")["content"];
  EXPECT_NE(graph.find("speaks MCP"), std::string::npos) << graph;
  EXPECT_TRUE(failed(tool_call("memory", "create_entities", {{"entities", "not a list"}})));
  EXPECT_EQ(ok("local_mcp_status").size(), 3U);
}

TEST_F(LocalMcpCommands, AnExtensionCallOfATurnDoesNotWaitForTheServerTable) {
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("HOME", home.str());
  home.write(".kestrune/extensions/t/manifest.json", json({{"id", "t"}, {"name", "T"}, {"description", ""},
      {"version", "1"}, {"icon", "i"}, {"accent", "#000"}, {"panels", json::array()},
      {"tools", {{{"name", "ext_t_find"}, {"description", ""}, {"toolType", "delegate"}, {"permission", "graylist"},
                  {"delegate", {{"tool", "web_search"}, {"argMapping", {{"query", "q"}}}}}}}}}).dump());
  ok("local_mcp_start", {{"config", scripted()}});
  const ToolRunnerFn run = [](const std::string& name, const std::string& arguments, const std::string&) {
    auto answer = extensions::execute_extension_tool(name, json::parse(arguments));
    return answer ? *answer : "Extension tool error: " + answer.error();
  };
  auto& table = *app.state->local_mcp_servers;
  const OfferedLocalTools offered = {{"lmcp_s_echo", {"s", "echo"}}};
  std::future<ToolCallOutcome> mcp, extension;
  {
    // A long exchange of another run holds the table.
    std::lock_guard busy(table.mutex);
    mcp = std::async(std::launch::async, [&] {
      return route_agent_tool_call({"c1", "lmcp_s_echo", R"({"message":"one"})", "", ""}, table, offered, run);
    });
    extension = std::async(std::launch::async, [&] {
      return route_agent_tool_call({"c2", "ext_t_find", R"({"q":"two"})", "", ""}, table, offered, run);
    });
    ASSERT_EQ(extension.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(mcp.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  }
  EXPECT_EQ(extension.get().output, R"(Delegate to 'web_search' with args: {"query":"two"})");
  EXPECT_EQ(mcp.get().output, "Echo: one");
}

TEST(McpHealth, ProbeAndReport) {
  fakes::FakeServer server;
  server.on("GET", "/tools", fakes::Reply::json(200, R"({"tools":[{"name":"a"},{"x":1},{"name":"b"}]})"));
  server.on("GET", "/rpc", fakes::Reply::json(405, R"({"result":{"tools":[{"name":"c"},{"name":"d"}]}})"));
  server.on("GET", "/empty", fakes::Reply::json(200, R"({"tools":[]})"));
  server.on("GET", "/html", fakes::Reply::text(200, "<html>"));
  server.on("GET", "/missing", fakes::Reply::text(404, "no"));
  server.on("GET", "/slow-body", fakes::Reply::stream({"{\"tools\":[{\"name\":", "\"late\"}]}"}).pause_between(
                                     std::chrono::seconds(3)));
  auto report = [&](std::string path, std::optional<std::string> auth = std::nullopt) {
    return json::parse(records::to_text(mcp_server_health(server.base_url() + path, auth)));
  };
  EXPECT_EQ(report("/tools")["tools"], json({"a", "b"}));
  EXPECT_EQ(report("/tools")["error"], nullptr);
  EXPECT_EQ(report("/rpc")["tools"], json({"c", "d"}));
  EXPECT_EQ(report("/empty")["tools"], nullptr);
  EXPECT_EQ(report("/html")["tools"], nullptr);
  const json missing = report("/missing");
  EXPECT_EQ(missing["reachable"], true);
  EXPECT_EQ(missing["error"], "HTTP 404 Not Found");
  const json slow = report("/slow-body", "Bearer tok");
  EXPECT_EQ(slow["tools"], json({"late"}));
  EXPECT_LT(slow["latencyMs"].get<std::uint64_t>(), 3000U);  // the body came after the head
  auto sent = server.requests_to("GET", "/slow-body");
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(server.requests_to("GET", "/tools")[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(records::to_text(McpHealthReport{}), R"({"reachable":false,"latencyMs":0,"error":null,"tools":null})");

  const json refused = json::parse(records::to_text(mcp_server_health("http://127.0.0.1:1/", std::nullopt)));
  EXPECT_EQ(refused["reachable"], false);
  EXPECT_EQ(refused["error"], "Connection refused");
  EXPECT_EQ(refused["tools"], nullptr);
}

TEST(McpHealth, ASilentServerTimesOutAfterFiveSeconds) {
  fakes::FakeServer server;
  // Far past the probe's five seconds; it ends when the fake stops.
  server.on("GET", "/", fakes::Reply::json(200, "{}").after(std::chrono::minutes(2)));
  const auto report = mcp_server_health(server.base_url() + "/", std::nullopt);
  EXPECT_FALSE(report.reachable);
  EXPECT_EQ(report.error, "Connection timed out (5s)");
  EXPECT_GE(report.latency_ms, 5000U);
}

}  // namespace
}  // namespace kestrune::commands::local_mcp

// The client's start of a server: every page of its tool list, whatever protocol version it
// answers; the server's own requests answered; only a response settling a request; calls made at
// once, a server that dies during one, and the caller's one wake-up per answer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/local_mcp/local_mcp_client.h"
#include "commands/local_mcp/route_tool_call.h"
#include "process/child_exit.h"
#include "support/fifo_lines.h"
#include "support/temp_folder.h"

namespace kestrune::commands::local_mcp {
namespace {

LocalMcpServerConfig scripted(std::vector<std::string> options) {
  std::vector<std::string> args{KESTRUNE_SCRIPTED_MCP_SERVER};
  args.insert(args.end(), options.begin(), options.end());
  return {"s", "python3", std::move(args), {}};
}

struct StopAll {
  ServerMap servers;
  ~StopAll() {
    std::vector<std::string> names;
    for (const auto& [name, server] : servers) names.push_back(name);
    for (const auto& name : names) stop_server(servers, name);
  }
};

TEST(LocalMcpClient, EveryPageOfToolsIsListed) {
  StopAll table;
  auto tools = start_server(table.servers, scripted({"--pages"}));
  ASSERT_TRUE(tools) << tools.error();
  std::vector<std::string> names;
  for (const auto& tool : *tools) names.push_back(tool.name);
  EXPECT_EQ(names, (std::vector<std::string>{"echo", "read_file", "plain"}));
  EXPECT_EQ(table.servers.at("s")->next_id.load(), 6U);  // initialize and four pages
}

// The answered version is logged, not checked: a server that speaks a newer one still starts.
TEST(LocalMcpClient, AnyAnsweredProtocolVersionStartsAndOnlyAnEndingToolListIsAccepted) {
  for (const std::string version : {R"("2099-01-01")", "null", "20241105", R"("2025-06-18")"}) {
    StopAll table;
    auto tools = start_server(table.servers, scripted({"--version", version}));
    ASSERT_TRUE(tools) << version << ": " << tools.error();
    EXPECT_EQ(tools->size(), 3U) << version;
  }
  StopAll table;
  auto refused = start_server(table.servers, scripted({"--same-cursor"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "MCP tools/list failed for 's': the server answered the same cursor again: again");
  EXPECT_FALSE(table.servers.contains("s"));
}

// The server's requests in the middle of a call are answered at once, each in its own id: ping,
// roots (the folder of the run that started it, none from the page), elicitation and sampling
// declined, any other method not found. A request carrying the pending call's id does not settle
// the call.
TEST(LocalMcpClient, TheServersRequestsAreAnswered) {
  StopAll table;
  ASSERT_TRUE(start_server(table.servers, scripted({})));
  auto in_run = connect_server({"r", "python3", {KESTRUNE_SCRIPTED_MCP_SERVER}, {}}, "/work/my project/ü");
  ASSERT_TRUE(in_run) << in_run.error();
  table.servers.emplace("r", *in_run);
  ServerTable shared;
  shared.entries = table.servers;
  const OfferedLocalTools offered = {
      {"lmcp_s_ask", {"s", "ask"}}, {"lmcp_r_ask", {"r", "ask"}}, {"lmcp_s_other", {"s", "other"}}};
  const auto answers = [&](const std::string& server) {
    const std::string text = call_local_tool(shared, offered, "lmcp_" + server + "_ask", "{}");
    return nlohmann::json::parse(text, nullptr, false);
  };
  const auto expected = [](const nlohmann::json& roots, std::uint64_t pending) {
    return nlohmann::json::array({
        {{"jsonrpc", "2.0"}, {"id", "s-ping"}, {"result", nlohmann::json::object()}},
        {{"jsonrpc", "2.0"}, {"id", "s-roots"}, {"result", {{"roots", roots}}}},
        {{"jsonrpc", "2.0"}, {"id", 7}, {"result", {{"action", "decline"}}}},
        {{"jsonrpc", "2.0"}, {"id", "s-sample"}, {"error", {{"code", -1}, {"message", "User rejected sampling request"}}}},
        {{"jsonrpc", "2.0"}, {"id", "s-other"}, {"error", {{"code", -32601}, {"message", "Method not found"}}}},
        {{"jsonrpc", "2.0"}, {"id", pending}, {"result", nlohmann::json::object()}},
    });
  };
  EXPECT_EQ(answers("s"), expected(nlohmann::json::array(), 3));
  EXPECT_EQ(answers("r"),
            expected(nlohmann::json::parse(R"([{"name":"ü","uri":"file:///work/my%20project/%C3%BC"}])"), 3));
  // A message with the pending id but neither a result nor an error is no answer either.
  EXPECT_EQ(call_local_tool(shared, offered, "lmcp_s_other", "{}"), "null");
}

// One line from a FIFO opened for reading without waiting for its writer, or nothing by `limit`.
std::optional<std::string> line_from(int fifo, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fifo, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::read(fifo, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// A server asks right after the handshake, while no request of ours waits: its ping and roots
// requests are answered all the same, each under its own id (the server hands the answers to the
// test once it has them all).
TEST(LocalMcpClient, TheServersRequestsAreAnsweredWhileNoCallWaits) {
  kestrune::testing::TempFolder folder;
  const auto fifo_path = folder.path() / "answers";
  ASSERT_EQ(::mkfifo(fifo_path.c_str(), 0600), 0);
  const int fifo = ::open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  auto config = scripted({"--ask-when-idle"});
  config.env = {{"MCP_SIGNAL_FIFO", fifo_path.string()}};
  auto server = connect_server(config, "/work/idle");
  ASSERT_TRUE(server) << server.error();
  const auto answers = line_from(fifo, std::chrono::seconds(20));
  ::close(fifo);
  end_server(*server);
  ASSERT_TRUE(answers) << "the server's requests were not answered";
  EXPECT_EQ(nlohmann::json::parse(*answers), nlohmann::json::parse(R"([
      {"id": "idle-ping", "jsonrpc": "2.0", "result": {}},
      {"id": "idle-roots", "jsonrpc": "2.0", "result": {"roots": [{"name": "idle", "uri": "file:///work/idle"}]}}])"));
}

// A program that echoes its input is no server: the client's own request is not taken as the
// answer; its refusal of that request is what comes back.
TEST(LocalMcpClient, AnEchoedRequestIsNoAnswer) {
  StopAll table;
  auto echoed = start_server(table.servers, {"cat", "/bin/cat", {}, {}});
  ASSERT_FALSE(echoed);
  EXPECT_EQ(echoed.error(), "MCP initialize failed for 'cat': MCP error -32601: Method not found");
  EXPECT_FALSE(table.servers.contains("cat"));
}

// A server that exits at start says why on its standard error: the failure ends with its last
// 20 lines that hold anything, each cut at 500 bytes. A server that is still running when its
// start fails shows none (see the same-cursor case above).
TEST(LocalMcpClient, AServerThatExitsAtStartShowsItsLastLinesOfStandardError) {
  StopAll table;
  auto failed = start_server(table.servers, scripted({"--need-key"}));
  ASSERT_FALSE(failed);
  std::string expected =
      "MCP initialize failed for 's': MCP server closed stdout (process exited)\n"
      "Last lines of the server's standard error:";
  for (int n = 6; n <= 23; ++n) expected += "\nline " + std::to_string(n);
  expected += "\n" + std::string(500, 'x') + "\nGITHUB_PERSONAL_ACCESS_TOKEN environment variable is required";
  EXPECT_EQ(failed.error(), expected);
  EXPECT_FALSE(table.servers.contains("s"));
}

// A failed start as the model is told it: the step and the client's reason, of a server's error
// its code, and nothing the server answered (a message, a cursor) or wrote (its standard error,
// which the user's text ends with); how a server that went away ended beside it.
TEST(LocalMcpClient, AFailedStartIsToldWithNoneOfTheServersWords) {
  struct Row {
    const char* name;
    LocalMcpServerConfig config;
    std::string told;
    std::string status;      // empty where the server stayed up or never ran
    std::string only_text;   // a piece of the server's in the user's text alone
  };
  const Row rows[] = {
      {"an error answered to initialize", {"cat", "/bin/cat", {}, {}},
       "MCP initialize failed for 'cat': the server answered with MCP error -32601", "", "Method not found"},
      {"a cursor answered again", scripted({"--same-cursor"}),
       "MCP tools/list failed for 's': the server answered the same cursor again", "", ": again"},
      {"a server that went away", scripted({"--need-key"}),
       "MCP initialize failed for 's': MCP server closed stdout (process exited)", "exit status 1",
       "GITHUB_PERSONAL_ACCESS_TOKEN"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StartFailure ended;
    auto started = connect_server(row.config, std::nullopt, {}, &ended);
    ASSERT_FALSE(started);
    EXPECT_EQ(ended.told, row.told);
    EXPECT_EQ(ended.end.status, row.status);
    EXPECT_NE(started.error().find(row.only_text), std::string::npos) << started.error();
  }
  // What fails before the server runs is the system's to say, and the model is told it whole.
  StartFailure ended;
  auto missing = connect_server({"m", "/nonexistent/mcp-server", {}, {}}, std::nullopt, {}, &ended);
  ASSERT_FALSE(missing);
  EXPECT_EQ(ended.told, missing.error());
  EXPECT_TRUE(ended.told.starts_with("Failed to spawn MCP server 'm' (command: '/nonexistent/mcp-server'): "))
      << ended.told;
  EXPECT_EQ(ended.end.status, "");
}

// A stop ends a call waiting for its turn at the server's request lock or at its output (neither
// reaches the server) and a call in flight, which the server is told of under its own id; a request already
// stopped is not sent at all.
TEST(LocalMcpClient, AStopEndsTheWaitForTheTurnAndWithdrawsTheCallInFlight) {
  kestrune::testing::TempFolder folder;
  kestrune::testing::FifoLines signal(folder.path() / "signal");
  ASSERT_TRUE(signal.ok());
  auto config = scripted({"--also", "progress"});
  config.env = {{"MCP_SIGNAL_FIFO", signal.path().string()}};
  auto started = connect_server(config);
  ASSERT_TRUE(started) << started.error();
  const auto server = *started;
  const nlohmann::json progress = {{"arguments", nlohmann::json::object()}, {"name", "progress"}};
  const nlohmann::json echo = {{"arguments", nlohmann::json::object()}, {"name", "echo"}};

  std::stop_source stopped;
  stopped.request_stop();
  const auto next = server->next_id.load();
  auto refused = locked_rpc_request(*server, "tools/call", echo, stopped.get_token());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "MCP request cancelled");
  EXPECT_EQ(server->next_id.load(), next);
  // So is a call an agent's turn routes with its run's stop.
  ServerTable shared;
  shared.entries.emplace("s", server);
  const OfferedLocalTools offered = {{"lmcp_s_echo", {"s", "echo"}}};
  const RoutedCall routed{"c1", "lmcp_s_echo", "{}", folder.path().string(), "run", stopped.get_token()};
  const auto outcome = route_agent_tool_call(routed, shared, offered, [](auto&&...) { return std::string(); });
  EXPECT_EQ(outcome.output, "Error calling MCP tool: MCP request cancelled");
  EXPECT_EQ(server->next_id.load(), next);

  std::stop_source in_flight_stop;
  auto in_flight = std::async(std::launch::async,
                              [&] { return locked_rpc_request(*server, "tools/call", progress, in_flight_stop.get_token()); });
  const auto call = signal.next(std::chrono::seconds(60));
  if (!call) server->child->interrupt();
  ASSERT_TRUE(call) << "the call never reached the server";
  std::stop_source waiting_stop;
  auto waiting = std::async(std::launch::async,
                            [&] { return locked_rpc_request(*server, "tools/call", echo, waiting_stop.get_token()); });
  waiting_stop.request_stop();
  // Failure guards only: each call ends with its stop.
  const auto guard = [&](std::future<std::expected<nlohmann::json, std::string>>& calling, const char* what) {
    if (calling.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
    ADD_FAILURE() << what << " outlived its stop";
    server->child->interrupt();  // lets it end, so the test can
  };
  guard(waiting, "the call waiting for its turn");
  auto waited = waiting.get();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(), "MCP request cancelled");
  // So does a request made without the lock, waiting for its turn at the server's output: once it
  // has taken its id, it is past its first look at the stop.
  std::stop_source output_stop;
  const auto before_output = server->next_id.load();
  auto at_output = std::async(std::launch::async,
                              [&] { return rpc_request(*server, "tools/call", echo, output_stop.get_token()); });
  while (server->next_id.load() == before_output) std::this_thread::yield();
  output_stop.request_stop();
  guard(at_output, "the call waiting for its turn at the output");
  auto unheld = at_output.get();
  ASSERT_FALSE(unheld);
  EXPECT_EQ(unheld.error(), "MCP request cancelled");
  EXPECT_EQ(in_flight.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  in_flight_stop.request_stop();
  guard(in_flight, "the call in flight");
  auto withdrawn = in_flight.get();
  ASSERT_FALSE(withdrawn);
  EXPECT_EQ(withdrawn.error(), "MCP request cancelled");
  const auto told = signal.next(std::chrono::seconds(60));
  end_server(server);
  ASSERT_TRUE(told) << "the server was never told";
  EXPECT_EQ(nlohmann::json::parse(*told),
            nlohmann::json({{"calls", 1},
                            {"cancelled", {{"requestId", nlohmann::json::parse(*call)["call"]},
                                           {"reason", "MCP request cancelled"}}}}));
}

// The page tests' Node stand-in, which writes each of its answers in one piece.
LocalMcpServerConfig node_scripted(std::map<std::string, std::string> env = {}) {
  return {"n", "node", {std::string(KESTRUNE_LOCAL_MCP_FIXTURES) + "/scripted_server.mjs"}, std::move(env)};
}

nlohmann::json call_of(std::string tool, nlohmann::json arguments = nlohmann::json::object()) {
  return {{"arguments", std::move(arguments)}, {"name", std::move(tool)}};
}

// The first text of a tools/call result, or what came instead.
std::string text_of(const std::expected<nlohmann::json, std::string>& reply) {
  if (!reply) return "failed: " + reply.error();
  const nlohmann::json content = reply->is_object() ? reply->value("content", nlohmann::json::array()) : nullptr;
  return content.is_array() && !content.empty() && content[0].is_object() ? content[0].value("text", reply->dump())
                                                                          : reply->dump();
}

// Calls made at once to one server each get their own answer, also those during which the server
// asks things of ours (answered by whichever call reads its output meanwhile).
TEST(LocalMcpClient, CallsMadeAtOnceEachGetTheirOwnAnswer) {
  auto started = connect_server(scripted({}));
  ASSERT_TRUE(started) << started.error();
  const auto server = *started;
  constexpr int kCallers = 6;
  constexpr int kCalls = 10;
  std::vector<std::future<std::vector<std::string>>> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.push_back(std::async(std::launch::async, [&server, caller] {
      std::vector<std::string> wrong;
      const bool asks = caller % 3 == 0;
      for (int call = 0; call < kCalls; ++call) {
        const nlohmann::json arguments = {{"call", call}, {"caller", caller}};
        const auto reply = locked_rpc_request(*server, "tools/call", call_of(asks ? "ask" : "echo", arguments));
        const std::string text = text_of(reply);
        bool right = false;
        if (asks) {
          // The server's six requests, answered each under its own id, the last under the call's.
          const auto answers = nlohmann::json::parse(text, nullptr, false);
          right = answers.is_array() && answers.size() == 6 && answers[0]["id"] == "s-ping" &&
                  answers[4]["id"] == "s-other" && answers[5]["id"].is_number_unsigned();
        } else {
          right = text.starts_with("echo ") && nlohmann::json::parse(text.substr(5), nullptr, false) == arguments;
        }
        if (!right) wrong.push_back(arguments.dump() + ": " + text);
      }
      return wrong;
    }));
  }
  for (auto& caller : callers) EXPECT_EQ(caller.get(), std::vector<std::string>{});
  end_server(server);
}

// A server that dies while a call waits fails the call with the end of its output; the next call
// finds its input closed.
TEST(LocalMcpClient, AServerThatDiesDuringACallFailsIt) {
  kestrune::testing::TempFolder folder;
  kestrune::testing::FifoLines signal(folder.path() / "signal");
  ASSERT_TRUE(signal.ok());
  auto started = connect_server(node_scripted({{"MCP_SIGNAL_FIFO", signal.path().string()}}));
  ASSERT_TRUE(started) << started.error();
  const auto server = *started;
  auto hanging = std::async(std::launch::async, [&] { return locked_rpc_request(*server, "tools/call", call_of("hang")); });
  const auto in_flight = signal.next(std::chrono::seconds(60));
  const pid_t pid = server->child->pid();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(in_flight) << "the call never reached the server";
  // A failure guard only: the call ends with the server.
  ASSERT_EQ(hanging.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(text_of(hanging.get()), "failed: MCP server closed stdout (process exited)");
  ASSERT_EQ(process::wait_until_ended(pid, std::chrono::seconds(60)), process::ChildState::ended);
  EXPECT_EQ(text_of(locked_rpc_request(*server, "tools/call", call_of("echo", {{"message", "after"}}))),
            "failed: Write to MCP server stdin: Broken pipe");
  end_server(server);
}

// A request the server makes after answering a call is answered while no call of ours waits: one
// that came in the same piece of output as the answer, and one that comes after the call ended.
TEST(LocalMcpClient, ARequestAfterAnAnswerIsAnswered) {
  for (const int delay_ms : {0, 50}) {
    SCOPED_TRACE(delay_ms);
    kestrune::testing::TempFolder folder;
    kestrune::testing::FifoLines answered(folder.path() / "answered");
    ASSERT_TRUE(answered.ok());
    auto started = connect_server(node_scripted({{"MCP_SIGNAL_FIFO", answered.path().string()}}));
    ASSERT_TRUE(started) << started.error();
    const auto server = *started;
    EXPECT_EQ(text_of(locked_rpc_request(*server, "tools/call", call_of("ask-after", {{"delay", delay_ms}}))),
              "Echo: asking");
    const auto answer = answered.next(std::chrono::seconds(60));
    end_server(server);
    ASSERT_TRUE(answer) << "the server's ping was not answered";
    EXPECT_EQ(nlohmann::json::parse(*answer),
              nlohmann::json({{"id", "after-ping"}, {"jsonrpc", "2.0"}, {"result", nlohmann::json::object()}}));
  }
}

// The answer reaches its caller with one wake-up: the calling thread sleeps once a call, while the
// server works, as a raw client's blocking read does; never for its request's writing or for a
// hand-over between threads. Sleeps are counted, not timed: a busy machine adds none.
TEST(LocalMcpClient, ACallSleepsOncePerAnswer) {
  auto started = connect_server(node_scripted());
  ASSERT_TRUE(started) << started.error();
  const auto server = *started;
  const auto sleeps = [] {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
  };
  constexpr long kCalls = 100;
  const long before = sleeps();
  for (long call = 0; call < kCalls; ++call) {
    const std::string message = std::to_string(call);
    ASSERT_EQ(text_of(locked_rpc_request(*server, "tools/call", call_of("echo", {{"message", message}}))),
              "Echo: " + message);
  }
  const long slept = sleeps() - before;
  end_server(server);
  // Room for an answer read in two pieces now and then.
  EXPECT_LE(slept, kCalls * 3 / 2);
}

}  // namespace
}  // namespace kestrune::commands::local_mcp

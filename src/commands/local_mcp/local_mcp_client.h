#pragma once
// The local MCP client: start a server (spawn, handshake, tool list), stop it, and send one
// JSON-RPC request and wait for the reply whose id matches. A request to a server in the table is
// made under that server's request lock.

#include <chrono>
#include <expected>
#include <optional>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "commands/local_mcp/local_mcp_server.h"

namespace kestrune::commands::local_mcp {

inline constexpr std::string_view kLogTarget = "kestrune_lib::commands::local_mcp";

// How long one reply line may take (30 s); tests shorten it.
std::chrono::milliseconds reply_line_timeout();
void set_reply_line_timeout(std::chrono::milliseconds timeout);
// How long one request may hold the table in all (120 s), however many lines the server writes
// before its reply; tests shorten it.
std::chrono::milliseconds request_timeout();
void set_request_timeout(std::chrono::milliseconds timeout);

// The request line: compact JSON, keys in ascending order, one line feed.
std::expected<std::string, std::string> request_line(std::uint64_t id, std::string_view method,
                                                     const nlohmann::json& params);

// The reply's "result" (null when absent), or the client's error text. Only a response (a
// "result" or an "error", no "method") with the request's id settles it; the calling thread reads
// it itself (see ServerReader). The server's own requests are answered whenever they come, during
// a request or not: "ping", "roots/list" with the server's root (no roots without one),
// elicitation and sampling declined, any other "Method not found". A stop of `stop` fails it with kCancelledText at once: a request
// not yet sent is not sent, one the server has is withdrawn with "notifications/cancelled".
std::expected<nlohmann::json, std::string> rpc_request(state::LocalMcpServer& server, std::string_view method,
                                                       const nlohmann::json& params, std::stop_token stop = {});
// The same under the server's request lock, whose wait the stop ends too.
std::expected<nlohmann::json, std::string> locked_rpc_request(state::LocalMcpServer& server, std::string_view method,
                                                              const nlohmann::json& params,
                                                              std::stop_token stop = {});

// How a server that went away ended: its program's end ("exit status 3", "killed by SIGKILL") and
// the last line it wrote to its standard error (empty when it wrote none), less the values of its
// own configuration (without_server_values) as every line of it is kept.
struct ServerEnd {
  std::string status;
  std::string last_line;
};
// Whether the server has gone: its program ended, or its pipes did.
bool server_gone(state::LocalMcpServer& server);
// How a server that has gone ended, waited for a moment: the program's status may come a little
// after its pipes end, and the last lines of its standard error a little after that.
ServerEnd server_end(state::LocalMcpServer& server);
// "(exit status 3): its last line", or "(exit status 3)" when it wrote none: for the user's log.
std::string end_text(const ServerEnd& end);
// How the server's program ended as the model is told it, no word of what the server wrote: "the
// server exited, status 3", "the server was killed by SIGKILL", "the server's pipes closed".
std::string ending_words(const ServerEnd& end);
// `text`, words of the server's own (its standard error, its refusal), with every value the server
// was given replaced by "***": each of its environment's values, and each argument that is no
// option, and the value after an "=" of any argument ("--token=…"); an option's name stays
// ("--token"). Longer values go first, so that one holding another goes whole.
std::string without_server_values(std::string_view text, const LocalMcpServerConfig& config);

// How a start that failed ended: the program's end where it went away (`end.status` empty where
// it stayed up, or never ran), and the failure as the model is told it: the step that failed and
// why in the client's words alone, no word the server wrote or answered ("MCP initialize failed
// for 'docs': the server answered with MCP error -32000").
struct StartFailure {
  ServerEnd end;
  std::string told;
};

// Spawns the server, shakes hands and lists its tools (those marked taskSupport "required" left
// out: they cannot be called without tasks); no table is involved. `root`, the folder
// of the run that starts it, is the one root the server is given. The server gets this
// application's environment (whose keys and tokens were taken out at start) with the
// configuration's pairs over it: the keys the user gave it. The failure text is for the user: it
// holds what the server answered (an error's message), and a server that goes away while starting
// fails with the last lines of its standard error after the client's text, as its reason is there;
// the server's words without the values of its own configuration (without_server_values), the
// client's as they are.
// `ended`, when given, says how the start ended as StartFailure does. A stop of `stop` ends the
// start.
std::expected<std::shared_ptr<state::LocalMcpServer>, std::string> connect_server(
    LocalMcpServerConfig config, const std::optional<std::string>& root = std::nullopt, std::stop_token stop = {},
    StartFailure* ended = nullptr);
// Kills the server's child, waking a request in flight, and reaps it once that request is over.
void end_server(const std::shared_ptr<state::LocalMcpServer>& server);

// Starts the server under its name (stopping one of that name first) and answers its tools.
std::expected<std::vector<agent::McpToolInfo>, std::string> start_server(ServerMap& servers,
                                                                         LocalMcpServerConfig config);
void stop_server(ServerMap& servers, const std::string& name);

}  // namespace kestrune::commands::local_mcp

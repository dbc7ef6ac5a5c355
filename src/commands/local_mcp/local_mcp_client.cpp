#include "commands/local_mcp/local_mcp_client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "base/logger.h"
#include "base/secret_text.h"
#include "base/utf8.h"
#include "process/secret_env.h"

namespace kestrune::commands::local_mcp {
namespace {

using nlohmann::json;

std::atomic<std::int64_t> line_timeout_ms{30'000};
std::atomic<std::int64_t> request_timeout_ms{120'000};

auto logger() { return base::logger_for(std::string(kLogTarget)); }

std::int64_t error_code(const json& error) {
  if (!error.is_object()) return -1;
  auto code = error.find("code");
  if (code == error.end()) return -1;
  if (code->is_number_unsigned()) {
    auto value = code->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(value)
               : -1;
  }
  if (code->is_number_integer()) return code->get<std::int64_t>();
  return -1;
}

std::string error_message(const json& error) {
  if (error.is_object()) {
    auto message = error.find("message");
    if (message != error.end() && message->is_string()) return message->get<std::string>();
  }
  return "Unknown MCP error";
}

// The protocol version this client asks for; the server's answer is logged, not checked.
constexpr std::string_view kProtocolVersion = "2024-11-05";

// "file://" and the folder, every byte but the unreserved ones and "/" percent-encoded.
std::string file_uri(std::string_view folder) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : folder) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

json roots_of(const std::optional<std::string>& root) {
  json roots = json::array();
  if (root && !root->empty()) {
    const std::string name = std::filesystem::path(*root).filename().string();
    json entry = {{"uri", file_uri(*root)}};
    if (!name.empty()) entry["name"] = name;
    roots.push_back(std::move(entry));
  }
  return roots;
}

// The answer to one request of the server: ping and roots are served, elicitation and sampling
// declined (this client has no user to ask), anything else is not a method of ours.
json answer_to(const json& request, const std::optional<std::string>& root) {
  const std::string method = request["method"].is_string() ? request["method"].get<std::string>() : std::string();
  json answer = {{"id", request["id"]}, {"jsonrpc", "2.0"}};
  if (method == "ping") {
    answer["result"] = json::object();
  } else if (method == "roots/list") {
    answer["result"] = {{"roots", roots_of(root)}};
  } else if (method == "elicitation/create") {
    answer["result"] = {{"action", "decline"}};
  } else if (method == "sampling/createMessage") {
    answer["error"] = {{"code", -1}, {"message", "User rejected sampling request"}};
  } else {
    answer["error"] = {{"code", -32601}, {"message", "Method not found"}};
  }
  return answer;
}

// How often a caller waiting for a server's request lock looks whether it was stopped.
constexpr std::chrono::milliseconds kTurnSlice{100};

// Enough pages for any real server; a server that never stops paging is refused.
constexpr std::size_t kMaxToolPages = 1000;

// A step of a start that failed, said twice: `text` as the client says it, with whatever the
// server answered (its error's message, a cursor, less the values of its own configuration), for
// the user's page and log; `told` the same in the client's words alone, for the model.
struct StepFailure {
  std::string text;
  std::string told;
};

StepFailure client_failure(std::string text) { return {text, text}; }

// The reply to one request (its "error" too), or the client's own failure text.
std::expected<json, std::string> request_reply(state::LocalMcpServer& server, std::string_view method,
                                               const json& params, std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(std::string(kCancelledText));
  const std::uint64_t id = server.next_id.fetch_add(1);
  auto line = request_line(id, method, params);
  if (!line) return std::unexpected(line.error());
  if (!server.child || !server.reader) return std::unexpected("Write to MCP server stdin: " + std::string("Broken pipe"));
  // Each line may take the line limit; all of them together the request limit, so that a server
  // that keeps talking without answering cannot hold its callers for ever.
  return server.reader->exchange(id, *line, reply_line_timeout(), request_timeout(), stop);
}

// A request of the start: its "result" (null when absent), or how it failed. Of an error the
// server answered, the model is told its code alone: the code is the protocol's word for how the
// request ended, the message the server's own.
std::expected<json, StepFailure> start_request(state::LocalMcpServer& server, std::string_view method,
                                               const json& params, std::stop_token stop) {
  auto reply = request_reply(server, method, params, stop);
  if (!reply) return std::unexpected(client_failure(reply.error()));
  if (auto error = reply->find("error"); error != reply->end()) {
    const std::string code = std::to_string(error_code(*error));
    return std::unexpected(
        StepFailure{"MCP error " + code + ": " + without_server_values(error_message(*error), server.config),
                    "the server answered with MCP error " + code});
  }
  auto result = reply->find("result");
  return result != reply->end() ? std::move(*result) : json(nullptr);
}

// Every page of the server's tool list, following its cursors to the end.
std::expected<std::vector<json>, StepFailure> list_all_tools(state::LocalMcpServer& server, std::stop_token stop) {
  std::vector<json> tools;
  std::optional<std::string> cursor;
  for (std::size_t page = 0; page < kMaxToolPages; ++page) {
    json params = json::object();
    if (cursor) params["cursor"] = *cursor;
    auto listed = start_request(server, "tools/list", params, stop);
    if (!listed) return std::unexpected(listed.error());
    if (!listed->is_object()) return tools;
    if (auto found = listed->find("tools"); found != listed->end() && found->is_array()) {
      for (auto& tool : *found) tools.push_back(std::move(tool));
    }
    auto next = listed->find("nextCursor");
    if (next == listed->end() || !next->is_string() || next->get<std::string>().empty()) return tools;
    if (cursor && *cursor == next->get<std::string>()) {
      return std::unexpected(StepFailure{
          "the server answered the same cursor again: " + without_server_values(next->get<std::string>(), server.config),
          "the server answered the same cursor again"});
    }
    cursor = next->get<std::string>();
  }
  return std::unexpected(
      client_failure("the tool list did not end within " + std::to_string(kMaxToolPages) + " pages"));
}

// A tool that must be called as a task: this client calls tools with plain requests only.
bool needs_task(const json& tool) {
  if (!tool.is_object()) return false;
  auto execution = tool.find("execution");
  if (execution == tool.end() || !execution->is_object()) return false;
  auto support = execution->find("taskSupport");
  return support != execution->end() && *support == "required";
}

std::string text_member(const json& value, std::string_view key) {
  if (!value.is_object()) return "unknown";
  auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : "unknown";
}

}  // namespace

std::chrono::milliseconds reply_line_timeout() { return std::chrono::milliseconds(line_timeout_ms.load()); }
void set_reply_line_timeout(std::chrono::milliseconds timeout) { line_timeout_ms.store(timeout.count()); }
std::chrono::milliseconds request_timeout() { return std::chrono::milliseconds(request_timeout_ms.load()); }
void set_request_timeout(std::chrono::milliseconds timeout) { request_timeout_ms.store(timeout.count()); }

std::expected<std::string, std::string> request_line(std::uint64_t id, std::string_view method, const json& params) {
  json request = {{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  try {
    return request.dump() + "\n";
  } catch (const json::exception&) {
    // Writing JSON fails only on a text that is not UTF-8.
    return std::unexpected(std::string("Serialize: text contains invalid UTF-8 characters"));
  }
}

std::expected<json, std::string> rpc_request(state::LocalMcpServer& server, std::string_view method,
                                             const json& params, std::stop_token stop) {
  auto reply = request_reply(server, method, params, stop);
  if (!reply) return std::unexpected(reply.error());
  if (auto error = reply->find("error"); error != reply->end()) {
    return std::unexpected("MCP error " + std::to_string(error_code(*error)) + ": " + error_message(*error));
  }
  auto result = reply->find("result");
  return result != reply->end() ? std::move(*result) : json(nullptr);
}

std::expected<json, std::string> locked_rpc_request(state::LocalMcpServer& server, std::string_view method,
                                                    const json& params, std::stop_token stop) {
  std::unique_lock lock(server.request_mutex, std::defer_lock);
  while (!lock.try_lock_for(kTurnSlice)) {
    if (stop.stop_requested()) return std::unexpected(std::string(kCancelledText));
  }
  return rpc_request(server, method, params, stop);
}

bool server_gone(state::LocalMcpServer& server) {
  return !server.child || !server.reader || server.child->exited() || server.reader->server_gone();
}

ServerEnd server_end(state::LocalMcpServer& server) {
  ServerEnd end;
  if (server.child) {
    // A program whose pipes have ended is all but gone; one that holds on to them or lives on
    // without them is not waited for longer than this.
    server.child->wait_stderr_end(std::chrono::seconds(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto status = server.child->end_status();
    while (!status && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      status = server.child->end_status();
    }
    end.status = status.value_or("its pipes closed");
  }
  if (server.stderr_tail) end.last_line = server.stderr_tail->last_line();
  return end;
}

std::string end_text(const ServerEnd& end) {
  return "(" + end.status + ")" + (end.last_line.empty() ? std::string() : ": " + end.last_line);
}

std::string ending_words(const ServerEnd& end) {
  constexpr std::string_view kExit = "exit status ";
  if (end.status.starts_with(kExit)) return "the server exited, status " + end.status.substr(kExit.size());
  if (end.status.starts_with("killed by ")) return "the server was " + end.status;
  return "the server's pipes closed";
}

std::string without_server_values(std::string_view text, const LocalMcpServerConfig& config) {
  std::vector<std::string> values;
  for (const auto& [name, value] : config.env) values.push_back(value);
  for (const auto& arg : config.args) {
    if (!arg.starts_with('-')) values.push_back(arg);
    if (const auto equals = arg.find('='); equals != std::string::npos) values.push_back(arg.substr(equals + 1));
  }
  std::ranges::sort(values, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string shown(text);
  for (const auto& value : values) shown = base::hide_secret(std::move(shown), value);
  return shown;
}

std::expected<std::shared_ptr<state::LocalMcpServer>, std::string> connect_server(
    LocalMcpServerConfig config, const std::optional<std::string>& root, std::stop_token stop, StartFailure* ended) {
  const std::string name = config.name;
  // What fails before the server says a word is the client's and the system's to say.
  const auto refused = [ended](std::string text) {
    if (ended) *ended = {{}, text};
    return std::unexpected(std::move(text));
  };
  auto tail = std::make_shared<StderrTail>();
  // Its standard error is kept as every page and log shows it: a server may name its own keys.
  auto shown = [tail, config](std::string_view line) { tail->add(without_server_values(line, config)); };
  // The server gets this application's environment as every other child does, each credential
  // out (proxies and tool settings reach it as they reach any program of the user's), and its
  // configured pairs over it: the keys the user gave it.
  auto env = process::environment_without_secrets();
  for (const auto& [name, value] : config.env) env.insert_or_assign(name, value);
  process::PipedChildOptions options{std::move(env), true, std::move(shown)};
  auto child = process::PipedChild::start(config.command, config.args, std::move(options));
  if (!child) {
    return refused("Failed to spawn MCP server '" + name + "' (command: '" + config.command + "'): " + child.error());
  }
  auto server = std::make_shared<state::LocalMcpServer>();
  server->child = std::move(*child);
  server->config = std::move(config);
  server->root = root;
  server->stderr_tail = tail;
  // From here on the server's requests are answered, also between ours.
  auto reader =
      ServerReader::start(*server->child, name, [root](const json& request) { return answer_to(request, root); });
  if (!reader) {
    return refused("Failed to spawn MCP server '" + name + "' (command: '" + server->config.command +
                   "'): " + reader.error());
  }
  server->reader = std::move(*reader);
  // A half-started server is dropped with its child: the handle kills and reaps it, and its
  // standard error has been read to the end once it is gone. One that went away of itself says
  // why there.
  const auto failed = [&server, &tail, ended](std::string step, StepFailure failure) {
    const bool gone = server_gone(*server);
    StartFailure end{{}, step + failure.told};
    if (gone) end.end = server_end(*server);  // its last lines have been read once it is told
    if (ended) *ended = std::move(end);
    server.reset();
    std::string text = step + failure.text;
    if (gone) text += tail->text();
    return std::unexpected(std::move(text));
  };
  const json init_params = {{"capabilities", {{"roots", {{"listChanged", false}}}}},
                            {"clientInfo", {{"name", "kestrune"}, {"version", "1.0.0"}}},
                            {"protocolVersion", kProtocolVersion}};
  auto initialized = start_request(*server, "initialize", init_params, stop);
  if (!initialized) return failed("MCP initialize failed for '" + name + "': ", initialized.error());
  logger()->info(
      "MCP server '{}' initialized — protocol: {}, server: {}", name, text_member(*initialized, "protocolVersion"),
      text_member(initialized->is_object() && initialized->contains("serverInfo") ? (*initialized)["serverInfo"]
                                                                                  : json(nullptr),
                  "name"));

  std::string notification;
  try {
    notification =
        json({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}, {"params", json::object()}}).dump() + "\n";
  } catch (const json::exception&) {
    return failed("MCP initialized notification failed: ",
                  client_failure("Serialize: text contains invalid UTF-8 characters"));
  }
  if (auto written = server->reader->write(notification, reply_line_timeout()); !written) {
    return failed("MCP initialized notification failed: ", client_failure("Write notification: " + written.error()));
  }

  auto listed = list_all_tools(*server, stop);
  if (!listed) return failed("MCP tools/list failed for '" + name + "': ", listed.error());
  std::erase_if(*listed, needs_task);
  std::vector<agent::McpToolInfo> tools = agent::mcp_tool_descriptor(*listed);
  std::string names;
  for (const auto& tool : tools) names += (names.empty() ? "" : ", ") + tool.name;
  logger()->info("MCP server '{}' discovered {} tools: [{}]", name, tools.size(), names);
  server->tools = tools;
  return server;
}

void end_server(const std::shared_ptr<state::LocalMcpServer>& server) {
  if (!server || !server->child) return;
  // Before the child goes: a call in flight says it ended because the server was stopped.
  if (server->reader) server->reader->stopping();
  server->child->interrupt();
  // The reader sees the output end, and with it a request in flight; only then is the child reaped.
  if (server->reader) server->reader->stop();
  std::lock_guard lock(server->request_mutex);
  server->child->kill_and_reap();
  logger()->info("MCP server '{}' stopped", server->config.name);
}

std::expected<std::vector<agent::McpToolInfo>, std::string> start_server(ServerMap& servers,
                                                                         LocalMcpServerConfig config) {
  const std::string name = config.name;
  if (servers.contains(name)) stop_server(servers, name);
  auto server = connect_server(std::move(config));
  if (!server) return std::unexpected(server.error());
  auto tools = (*server)->tools;
  servers.insert_or_assign(name, std::move(*server));
  return tools;
}

void stop_server(ServerMap& servers, const std::string& name) {
  auto found = servers.find(name);
  if (found == servers.end()) return;
  auto server = std::move(found->second);
  servers.erase(found);
  end_server(server);
}

}  // namespace kestrune::commands::local_mcp

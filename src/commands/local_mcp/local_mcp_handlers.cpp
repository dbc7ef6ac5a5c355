// The local MCP commands' handlers: each binds its arguments and the application state's server
// table to its body.
#include "commands/local_mcp/local_mcp_command_table.h"
#include "commands/local_mcp/local_mcp_commands.h"
#include "commands/local_mcp/mcp_health.h"
#include "shell/bind.h"

namespace kestrune::commands::local_mcp {
namespace {

struct LocalMcpStartArgs {
  LocalMcpServerConfig config;
};
inline auto describe(records::For<LocalMcpStartArgs> r) {
  return r.record("LocalMcpStartArgs", r.required("config", &LocalMcpStartArgs::config));
}

struct LocalMcpNameArgs {
  std::string name;
};
inline auto describe(records::For<LocalMcpNameArgs> r) {
  return r.record("LocalMcpNameArgs", r.required("name", &LocalMcpNameArgs::name));
}

struct LocalMcpCallToolArgs {
  std::string server_name;
  std::string tool_name;
  nlohmann::json arguments;
};
inline auto describe(records::For<LocalMcpCallToolArgs> r) {
  using R = LocalMcpCallToolArgs;
  return r.record("LocalMcpCallToolArgs", r.required("serverName", &R::server_name),
                  r.required("toolName", &R::tool_name), r.required("arguments", &R::arguments));
}

struct McpServerHealthArgs {
  std::string server_url;
  std::optional<std::string> authorization;
};
inline auto describe(records::For<McpServerHealthArgs> r) {
  return r.record("McpServerHealthArgs", r.required("serverUrl", &McpServerHealthArgs::server_url),
                  r.optional("authorization", &McpServerHealthArgs::authorization));
}

ServerTable& table_of(state::AppState& state) { return *state.local_mcp_servers; }

}  // namespace

const shell::Command local_mcp_start_command = shell::bind<[](LocalMcpStartArgs args, state::AppState& state) {
  return start_local_server(table_of(state), std::move(args.config));
}>;
const shell::Command local_mcp_stop_command = shell::bind<[](const LocalMcpNameArgs& args, state::AppState& state) {
  stop_local_server(table_of(state), args.name);
}>;
const shell::Command local_mcp_stop_all_command =
    shell::bind<[](state::AppState& state) { stop_all_local_servers(table_of(state)); }>;
const shell::Command local_mcp_restart_command =
    shell::bind<[](const LocalMcpNameArgs& args, state::AppState& state) {
      return restart_local_server(table_of(state), args.name);
    }>;
const shell::Command local_mcp_status_command =
    shell::bind<[](state::AppState& state) { return local_server_status(table_of(state)); }>;
const shell::Command local_mcp_call_tool_command =
    shell::bind<[](const LocalMcpCallToolArgs& args, state::AppState& state) {
      return call_local_server_tool(table_of(state), args.server_name, args.tool_name, args.arguments);
    }>;
const shell::Command mcp_server_health_command = shell::bind<[](const McpServerHealthArgs& args) {
  return mcp_server_health(args.server_url, args.authorization);
}>;

}  // namespace kestrune::commands::local_mcp

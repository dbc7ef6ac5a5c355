// The native local MCP commands and the remote health check as the MCP page calls them; records
// are the native declarations' (generated/commands.ts).

import { invoke } from '../../bridge';
import type { LocalMcpServerConfig } from '../../generated/commands';

export type {
  LocalMcpServerConfig,
  LocalMcpServerStatus,
  McpHealthReport,
  McpToolCallResult,
  McpToolInfo,
} from '../../generated/commands';

export const mcpCommands = {
  start: (config: LocalMcpServerConfig) => invoke('local_mcp_start', { config }),
  stop: (name: string) => invoke('local_mcp_stop', { name }),
  stopAll: () => invoke('local_mcp_stop_all'),
  restart: (name: string) => invoke('local_mcp_restart', { name }),
  status: () => invoke('local_mcp_status'),
  callTool: (serverName: string, toolName: string, args: unknown) =>
    invoke('local_mcp_call_tool', { serverName, toolName, arguments: args }),
  health: (serverUrl: string, authorization: string | null) => invoke('mcp_server_health', { serverUrl, authorization }),
};

// One argument per line, blank lines dropped.
export function argsOf(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

// "NAME=value" per line; the value keeps everything after the first "=".
export function envOf(text: string): { env: Record<string, string>; bad: string | null } {
  const env: Record<string, string> = {};
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line === '') continue;
    const equals = line.indexOf('=');
    if (equals <= 0) return { env, bad: line };
    env[line.slice(0, equals)] = line.slice(equals + 1);
  }
  return { env, bad: null };
}

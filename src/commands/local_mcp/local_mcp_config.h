#pragma once
// A local MCP server as the page and agent requests name it: a program this application starts
// itself and speaks JSON-RPC to over its standard input and output.

#include <map>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::local_mcp {

struct LocalMcpServerConfig {
  std::string name;
  std::string command;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // never logged nor sent in events: it may hold secrets
};
inline auto describe(records::For<LocalMcpServerConfig> r) {
  using C = LocalMcpServerConfig;
  return r.record("LocalMcpServerConfig", r.required("name", &C::name), r.required("command", &C::command),
                  r.defaulted("args", &C::args), r.defaulted("env", &C::env));
}

}  // namespace kestrune::commands::local_mcp

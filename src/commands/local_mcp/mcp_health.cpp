#include "commands/local_mcp/mcp_health.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "net/http_reason.h"

namespace kestrune::commands::local_mcp {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kProbeTimeout{5};

std::vector<std::string> named(const json* tools) {
  std::vector<std::string> names;
  if (!tools || !tools->is_array()) return names;
  for (const auto& tool : *tools) {
    if (!tool.is_object()) continue;
    auto name = tool.find("name");
    if (name != tool.end() && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::vector<std::string>> probe_tool_names(std::string_view body) {
  const json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  if (auto names = named(member(value, "tools")); !names.empty()) return names;
  if (const json* result = member(value, "result")) {
    if (auto names = named(member(*result, "tools")); !names.empty()) return names;
  }
  return std::nullopt;
}

McpHealthReport mcp_server_health(const std::string& server_url, const std::optional<std::string>& authorization) {
  net::ClientOptions options;
  options.timeout = kProbeTimeout;
  const net::HttpClient client(options);
  net::Request request;
  request.url = server_url;
  if (authorization) request.headers.push_back({"Authorization", *authorization});
  const auto start = std::chrono::steady_clock::now();
  auto response = client.open(std::move(request));
  McpHealthReport report;
  report.latency_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  if (!response) {
    const auto& failure = response.error();
    if (failure.kind == net::ErrorKind::Timeout) {
      report.error = "Connection timed out (5s)";
    } else if (failure.kind == net::ErrorKind::Connect) {
      report.error = "Connection refused";
    } else {
      report.error = failure.message;
    }
    return report;
  }
  report.reachable = true;
  const int status = response->status();
  // Servers that speak MCP only by POST answer a GET with 405: still a live server.
  if ((status >= 200 && status <= 299) || status == 405) {
    if (auto body = response->read_all()) report.tools = probe_tool_names(*body);
    return report;
  }
  const auto phrase = net::reason_phrase(status);
  report.error = "HTTP " + std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
  return report;
}

}  // namespace kestrune::commands::local_mcp

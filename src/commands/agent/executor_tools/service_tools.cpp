#include "commands/agent/executor_tools/service_tools.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "tools/confined_path.h"
#include "commands/tasks/board.h"
#include "tools/project_paths.h"
#include "tools/tool_arguments.h"
#include "commands/chat/search_query.h"
#include "commands/cloud/file_transfers.h"
#include "commands/web_search/brave_client.h"
#include "commands/web_search/web_search_endpoints.h"
#include "net/http_client.h"
#include "shell/app_handle.h"
#include "state/accessors.h"
#include "state/app_state.h"
#include "tool_file_ops/file_ops.h"
#include "trellion/sdk/request.h"
#include "trellion/sdk/search.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;
namespace args = tools::args;
using ::trellion::sdk::encode_path_segment;

constexpr std::string_view kNoBraveKey = "Error: No Brave Search API key configured (BRAVE_SEARCH_API_KEY)";
constexpr std::string_view kPlanRefusal =
    "Error: write_plan_file can only write to the plans/ directory. Use a path like 'plans/my-plan.md'.";

const net::HttpClient& service_http() {
  static const net::HttpClient client(net::ClientOptions{.timeout = std::chrono::seconds(30)});
  return client;
}

}  // namespace

std::string brave_search_tool(const nlohmann::json& arguments, const SearchServices& services) {
  // The year a model tends to add would narrow the search.
  const auto query = commands::chat::normalize_whitespace(args::text(arguments, "query"));
  const auto count = args::count(arguments, "count", 5);
  if (services.maker_search) {
    auto results = services.maker_search(query, count);
    if (!results) return "Search error: " + results.error();
    return agent::format_search_results(*results);
  }
  if (!services.brave_key) return std::string(kNoBraveKey);
  auto results = web_search::brave_search_web(services.brave_base, *services.brave_key, query, count);
  if (!results) return "Brave search error: " + results.error();
  return agent::format_search_results(*results);
}

std::string brave_answer_tool(const nlohmann::json& arguments, const SearchServices& services) {
  const auto query = commands::chat::normalize_whitespace(args::text(arguments, "query"));
  if (services.maker_answer) {
    auto answer = services.maker_answer(query);
    if (!answer) return "Answer error: " + answer.error();
    if (!*answer || (*answer)->empty()) return "No answer available for this query.";
    return **answer;
  }
  if (!services.brave_key) return std::string(kNoBraveKey);
  auto answer = web_search::brave_answer_request(services.brave_base, *services.brave_key, query);
  if (!answer) return "Brave answer error: " + answer.error();
  if (answer->empty()) return "No answer available for this query.";
  return *answer;
}

std::string cloud_sync_file(const nlohmann::json& arguments, const std::string& sandbox_path, const CloudPush& push) {
  const auto path = args::optional_text(arguments, "path");
  if (!path) return "cloud_sync_file requires a 'path' argument.";
  const auto full = path->starts_with('/') ? *path : sandbox_path + "/" + *path;
  // The file leaves the machine: it must lie in the project and be none of the protected files.
  auto allowed = outbound_file_path(full, sandbox_path);
  if (!allowed) return "Failed to read '" + full + "': " + allowed.error();
  std::ifstream in(*allowed, std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  if (!in || in.bad()) {
    return "Failed to read '" + full + "': " + std::error_code(errno, std::generic_category()).message();
  }
  const auto text = std::move(content).str();
  auto id = push(*path, text);
  if (!id) return "cloud_sync_file failed: " + id.error();
  auto name = fs::path(*path).filename().string();
  if (name.empty()) name = *path;
  return "Pushed '" + name + "' (" + std::to_string(text.size()) + " bytes) to cloud as " + *id +
         ". The file will appear in the desktop app under Settings > Cloud Sync > Pending Transfers.";
}

std::string write_plan_file(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto path = args::text(arguments, "path");
  const auto content = args::text(arguments, "content");
  const auto plans = fs::path(sandbox_path + "/plans");
  std::error_code error;
  fs::create_directories(plans, error);
  if (error) return "Error creating plans directory: " + error.message();
  const fs::path target(tools::resolve_sandbox_path(path, sandbox_path));
  const auto plans_real = fs::canonical(plans, error);
  if (error) return "Error resolving plans directory: " + error.message();
  // A plans folder that is a link out of the project is no plans folder of this project.
  if (!tools::confine_path(plans, sandbox_path)) return std::string(kPlanRefusal);
  const auto inside = [](const fs::path& candidate, const fs::path& root) {
    auto it = candidate.begin();
    for (const auto& part : root) {
      if (part.empty()) continue;
      if (it == candidate.end() || *it != part) return false;
      ++it;
    }
    return it != candidate.end();  // the folder itself is no file
  };
  const auto lexical = target.lexically_normal();
  if (!inside(lexical, plans.lexically_normal()) && !inside(lexical, plans_real)) return std::string(kPlanRefusal);
  fs::path real_target;
  if (fs::exists(target, error)) {
    real_target = fs::canonical(target, error);
    if (error) return "Error resolving path: " + error.message();
  } else {
    // Missing folders are made only where their existing part already lies in plans/ (a link
    // inside plans/ may point elsewhere).
    if (!tools::confine_path(lexical, plans_real)) return std::string(kPlanRefusal);
    const auto parent = lexical.parent_path();
    fs::create_directories(parent, error);
    if (error) return "Error creating parent directory: " + error.message();
    const auto real_parent = fs::canonical(parent, error);
    if (error) return "Error resolving parent path: " + error.message();
    real_target = real_parent / lexical.filename();
  }
  if (!inside(real_target, plans_real)) return std::string(kPlanRefusal);
  tool_file_ops::WriteInput input;
  input.path = real_target.string();
  input.content = content;
  input.create_dirs = true;
  auto result = tool_file_ops::FileOpsTool::execute({{plans_real.string()}, {}}, input);
  if (!result) return "Error writing plan file: " + result.error().display();
  const auto* written = std::get_if<tool_file_ops::WriteOutput>(&*result);
  if (!written) {
    try {
      return tool_file_ops::to_json(*result).dump();
    } catch (...) {
      return {};
    }
  }
  return "Wrote " + std::to_string(written->bytes_written) + " bytes to " + written->path;
}

namespace {

std::shared_ptr<state::AppState> app_state(const tools::ExecutorContext& context) {
  return context.app ? context.app->state<state::AppState>() : nullptr;
}
std::optional<std::string> slot_value(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

SearchServices search_services(const tools::ExecutorContext& context) {
  SearchServices services;
  services.brave_base = web_search::endpoints().brave;
  const auto state = app_state(context);
  if (!state) return services;
  if (auto client = state::active_trellion_client(*state)) {
    auto shared = std::make_shared<::trellion::sdk::TrellionClient>(std::move(*client));
    services.maker_search = [shared](const std::string& query,
                                     std::uint64_t count) -> std::expected<std::vector<agent::WebSearchResult>, std::string> {
      ::trellion::sdk::WebSearchRequest request;
      request.query = query;
      request.count = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
      auto reply = ::trellion::sdk::search_web(*shared, request);
      if (!reply) return std::unexpected(reply.error().text());
      std::vector<agent::WebSearchResult> entries;
      for (const auto& result : reply->web) entries.push_back({result.title, result.url, result.description, {}});
      return entries;
    };
    services.maker_answer =
        [shared](const std::string& query) -> std::expected<std::optional<std::string>, std::string> {
      ::trellion::sdk::SearchAnswerRequest request;
      request.messages.push_back({"user", query});
      auto reply = ::trellion::sdk::search_answer(*shared, request);
      if (!reply) return std::unexpected(reply.error().text());
      return ::trellion::sdk::first_answer(*reply);
    };
  }
  services.brave_key = slot_value(state->brave_search_api_key);
  return services;
}

using BoardOperation = std::expected<std::string, std::string> (*)(const nlohmann::json&, const std::string&);

tools::ToolBranch board_branch(BoardOperation operation) {
  return [operation](const nlohmann::json& arguments, const tools::ExecutorContext& context) {
    auto answer = operation(arguments, context.sandbox_path);
    return answer ? *answer : "Error: " + answer.error();
  };
}

}  // namespace

bool register_service_tools(tools::ToolExecutor& executor) {
  bool all = true;
  const auto add = [&](std::string_view name, tools::ToolBranch branch) {
    all = executor.register_branch(name, std::move(branch)) && all;
  };
  add("task_list", [](const nlohmann::json&, const tools::ExecutorContext& context) {
    auto answer = tasks::task_list(context.sandbox_path);
    return answer ? *answer : "Error: " + answer.error();
  });
  add("task_get", board_branch(&tasks::task_get));
  add("task_create", board_branch(&tasks::task_create));
  add("task_update", board_branch(&tasks::task_update));
  add("task_add_note", board_branch(&tasks::task_add_note));
  add("brave_search", [](const nlohmann::json& arguments, const tools::ExecutorContext& context) {
    return brave_search_tool(arguments, search_services(context));
  });
  add("brave_answer", [](const nlohmann::json& arguments, const tools::ExecutorContext& context) {
    return brave_answer_tool(arguments, search_services(context));
  });
  add("cloud_sync_file", [](const nlohmann::json& arguments, const tools::ExecutorContext& context) {
    const auto state = app_state(context);
    return cloud_sync_file(
        arguments, context.sandbox_path,
        [state](const std::string& path, const std::string& content) -> std::expected<std::string, std::string> {
          if (!state) return std::unexpected(std::string("Cloud database not connected"));
          return cloud::cloud_push_file_run(*state, path, content, std::nullopt);
        });
  });
  add("write_plan_file", [](const nlohmann::json& arguments, const tools::ExecutorContext& context) {
    return write_plan_file(arguments, context.sandbox_path);
  });
  return all;
}

}  // namespace kestrune::commands::agent::executor_tools

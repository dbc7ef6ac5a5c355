#pragma once
// Lists the agent's tools, the local MCP client and the code graph turn into others before they
// talk to a provider or a store. Readers are lenient: a member of the wrong kind counts as
// missing, and nothing here fails.

#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/tool_images.h"

#include "records/records.h"
#include "runtime/task_pool.h"
#include "trellion/sdk/search.h"

namespace kestrune::commands::agent {

// One entry of an xAI batch: the request identifier and the body.
using BatchRequestEntry = std::pair<std::string, nlohmann::json>;

// Items without a text "id" share the identifier "req"; the model falls back to `default_model`.
std::vector<BatchRequestEntry> chat_completion_request_vec(const std::vector<nlohmann::json>& items,
                                                           const std::string& default_model);

struct WebSearchResult {
  std::string title;
  std::string url;
  std::string description;
  std::optional<std::vector<std::string>> extra_snippets;
};

inline auto describe(records::For<WebSearchResult> r) {
  return r.record("WebSearchResult", r.required("title", &WebSearchResult::title),
                  r.required("url", &WebSearchResult::url), r.required("description", &WebSearchResult::description),
                  r.optional_omitted("extra_snippets", &WebSearchResult::extra_snippets));
}

std::vector<WebSearchResult> to_web_search_results(const std::vector<::trellion::sdk::WebResult>& results);

// The results as one text for the model: numbered blocks of title, address, description and at
// most three extra snippets, an empty line between blocks; "No results found." for none.
std::string format_search_results(const std::vector<WebSearchResult>& results);

// The text embedded for one code function (the code graph's own rule).
using EmbeddingTextFn = std::function<std::string(std::string_view name, std::string_view file, std::string_view code,
                                                  const std::vector<std::string>& tags)>;
std::vector<std::string> code_function_embed_text(const std::vector<nlohmann::json>& records,
                                                  const EmbeddingTextFn& embedding_text);

// Pieces between commas, trimmed, empty ones dropped.
std::vector<std::string> split_comma_list(std::string_view text);

struct McpToolInfo {
  std::string name;
  std::optional<std::string> description;
  std::optional<nlohmann::json> input_schema;
};

inline auto describe(records::For<McpToolInfo> r) {
  return r.record("McpToolInfo", r.required("name", &McpToolInfo::name),
                  r.optional("description", &McpToolInfo::description),
                  r.optional("inputSchema", &McpToolInfo::input_schema));
}

std::vector<McpToolInfo> mcp_tool_descriptor(const std::vector<nlohmann::json>& tools);
std::vector<std::string> mcp_content_text(const std::vector<nlohmann::json>& content);
// The same for a model: an image item (PNG, JPEG, GIF or WebP in base64, at most 5 MiB) is a
// short "[image: {type}]" line whose image rides beside the text; any other image is named as
// "[image: {type}, not attached]", never given as its base64 text.
providers::ToolOutput mcp_content_for_model(const std::vector<nlohmann::json>& content);

// The name between the "{{" at `position` and the next "}}", or nothing when none closes it.
std::optional<std::string> template_placeholder_name(std::string_view text, std::size_t position);

// One tool call of a model turn as the agent session reads it.
struct AgentToolCall {
  std::string id;
  std::string name;
  std::string arguments;
};

// One task per call, each owning a copy of its call and of `execute` (which owns the session
// context it needs); run_task_group runs them together and gives the results in call order.
template <class Execute>
auto tool_call_tasks(const std::vector<AgentToolCall>& calls, const Execute& execute) {
  using Result = std::invoke_result_t<const Execute&, const AgentToolCall&>;
  std::vector<std::move_only_function<Result()>> tasks;
  tasks.reserve(calls.size());
  for (const auto& call : calls) {
    tasks.emplace_back([call, execute]() { return execute(call); });
  }
  return tasks;
}

template <class Result>
std::vector<Result> run_task_group(std::vector<std::move_only_function<Result()>> tasks) {
  std::vector<std::future<Result>> running;
  running.reserve(tasks.size());
  for (auto& task : tasks) running.push_back(runtime::spawn_with_result(std::move(task)));
  std::vector<Result> results;
  results.reserve(running.size());
  for (auto& result : running) results.push_back(result.get());
  return results;
}

}  // namespace kestrune::commands::agent

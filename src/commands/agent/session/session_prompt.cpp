#include "commands/agent/session/session_prompt.h"

#include <algorithm>
#include <mutex>

#include "base/formatting.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "commands/agent/session/prompt_texts.h"
#include "tools/fallbacks.h"

namespace kestrune::commands::agent::session {
namespace {

using catalogue::OfferedTools;
using catalogue::ToolDefinition;
using catalogue::ToolSet;
using nlohmann::json;

std::mutex provider_mutex;
ExtensionToolsProvider& extension_provider() {
  static ExtensionToolsProvider provider;
  return provider;
}

bool has_entries(const std::optional<std::vector<std::string>>& list) { return list && !list->empty(); }

std::string entry_type(const ToolDefinition& tool) {
  if (!tool.is_object()) return {};
  auto found = tool.find("type");
  return found != tool.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string entry_name(const ToolDefinition& tool) {
  if (!tool.is_object()) return {};
  auto found = tool.find("name");
  return found != tool.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void remove_named(OfferedTools& tools, std::initializer_list<std::string_view> names) {
  tools.erase_if([&](const ToolDefinition& tool) {
    const std::string name = entry_name(tool);
    return std::find(names.begin(), names.end(), name) != names.end();
  });
}

void apply_filters(const AgentRequest& request, OfferedTools& tools) {
  if (request.hide_memory_tools) {
    remove_named(tools,
                 {"save_memory_fact", "search_memories", "save_knowledge", "search_knowledge", "recall_conversation"});
  }
  if (!request.model.starts_with("grok-4")) {
    tools.erase_if([](const ToolDefinition& tool) { return entry_type(tool) != "function"; });
  }
  if (has_entries(request.enabled_tools)) {
    const auto& allowed = *request.enabled_tools;
    tools.erase_if([&](const ToolDefinition& tool) {
      const std::string type = entry_type(tool);
      if (!type.empty() && type != "function") return false;
      return std::find(allowed.begin(), allowed.end(), entry_name(tool)) == allowed.end();
    });
    base::logger_for("kestrune_lib::commands::agent")
        ->info("Profile tool filter active: {} tools allowed, {} tools after filtering", allowed.size(), tools.size());
  }
  if (request.disable_sub_agents) remove_named(tools, {"spawn_sub_agent"});
}

}  // namespace

void set_extension_tools_provider(ExtensionToolsProvider provider) {
  std::lock_guard lock(provider_mutex);
  extension_provider() = std::move(provider);
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  std::size_t start = 0;
  for (auto found = text.find("{}"); found != std::string_view::npos && value != values.end();
       found = text.find("{}", start)) {
    out.append(text.substr(start, found - start));
    out.append(*value++);
    start = found + 2;
  }
  out.append(text.substr(start));
  return out;
}

std::string bulleted(const std::vector<std::string>& items) {
  std::string out;
  const auto bullets = base::bullet_lines(items);
  for (std::size_t i = 0; i < bullets.size(); ++i) out += (i ? "\n" : "") + bullets[i];
  return out;
}

ToolDefinition generate_extension_tool() {
  return json{
      {"type", "function"},
      {"name", "generate_extension"},
      {"description",
       "Create a custom dashboard extension for the app. Generates a JSON manifest that defines panels, widgets, and "
       "optionally custom tools. The extension will appear in the Extensions Hub for the user to enable. Widget types: "
       "stat (big number), chart (line/bar/area/pie via Recharts), table (data grid), markdown (rich text), kv-list "
       "(key-value pairs). Data sources: http (GET/POST to https:// APIs), tool (call existing whitelisted tools), "
       "static (literal values)."},
      {"parameters",
       {{"type", "object"},
        {"properties",
         {{"manifest_json",
           {{"type", "string"},
            {"description",
             "Complete extension manifest as a JSON string. Must include: id (lowercase-kebab), name, description, "
             "version, icon (lucide icon name), accent (hex color), panels (array of {id, label, widgets}), tools "
             "(optional array). Each widget needs: id, widgetType, title, span (1-3), source ({sourceType, "
             "url/name/value, responsePath?}), config."}}}}},
        {"required", json::array({"manifest_json"})}}}};
}

ToolDefinition remote_mcp_entry(const profiles::McpServerConfig& server) {
  json entry = {{"type", "mcp"}, {"server_url", server.server_url}};
  if (server.server_label) entry["server_label"] = *server.server_label;
  if (server.server_description) entry["server_description"] = *server.server_description;
  if (server.allowed_tool_names && !server.allowed_tool_names->empty()) {
    entry["allowed_tool_names"] = *server.allowed_tool_names;
  }
  if (server.authorization) entry["authorization"] = *server.authorization;
  return entry;
}

std::string_view plan_mode_section(const AgentRequest& request) {
  return request.plan_mode ? prompt_texts::kPlanMode : std::string_view();
}

PromptAndTools build_prompt_and_tools(const AgentRequest& request, const PromptSurroundings& surroundings) {
  namespace texts = prompt_texts;
  PromptAndTools built;
  std::string& prompt = built.prompt;
  OfferedTools& tools = built.tools;
  const bool planning = request.tool_profile == "planning";

  prompt = request.system_prompt ? *request.system_prompt : fill(texts::kBasePrompt, {surroundings.project_path});
  if (request.user_bio && !base::trim_whitespace(*request.user_bio).empty()) {
    prompt += fill(texts::kUserProfile, {*request.user_bio});
  }
  prompt += support::knowledge_status_lines(request.hide_memory_tools, surroundings.store, surroundings.project_path);
  if (has_entries(request.linked_collection_ids)) {
    prompt += fill(texts::kLinkedCollections, {bulleted(*request.linked_collection_ids)});
  }
  if (request.system_snapshot && !request.system_snapshot->empty()) {
    prompt += fill(texts::kSystemEnvironment, {*request.system_snapshot});
  }
  if (has_entries(request.linked_rag_corpus_ids)) {
    prompt += fill(texts::kLinkedRagCorpora, {bulleted(*request.linked_rag_corpus_ids)});
  }
  prompt += plan_mode_section(request);

  if (planning) {
    tools.add(ToolSet::planning_profile);
  } else {
    tools.add(ToolSet::main_catalogue);
    tools.add(ToolSet::task_board);
  }
  apply_filters(request, tools);

  if (planning) {
    prompt += texts::kPlanningMode;
  } else {
    prompt += texts::kTaskBoard;
    if (surroundings.trading_account) {
      tools.add(ToolSet::trading);
      prompt += fill(texts::kTrading, {surroundings.paper_trading ? "PAPER" : "LIVE"});
    }
    if (surroundings.website_account) {
      tools.add(ToolSet::cloudflare_pages);
      prompt += texts::kWebsiteBuilderHead;
      prompt += texts::kWebsiteBuilderTail;
    }
    tools.add(ToolSet::crypto);
    prompt += texts::kCryptoPrices;
    tools.add(ToolSet::browser_and_search);
    prompt += texts::kBrowserAutomation;
    prompt += texts::kEditing;
    tools.push_back(generate_extension_tool());
    ExtensionToolsProvider provider;
    {
      std::lock_guard lock(provider_mutex);
      provider = extension_provider();
    }
    if (provider) tools.append(provider());
    prompt += texts::kExtensionCreation;
    if (request.mcp_servers) {
      for (const auto& server : *request.mcp_servers) tools.push_back(remote_mcp_entry(server));
    }
  }

  if (request.toolkit_path && has_entries(request.enabled_toolkit_tools)) {
    const std::string folder = surroundings.sandbox_exists ? "/toolkit" : *request.toolkit_path;
    prompt += fill(texts::kToolkit, {folder, bulleted(*request.enabled_toolkit_tools), folder});
  }
  return built;
}

}  // namespace kestrune::commands::agent::session

#include "commands/agent/session/sub_agents.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/git_login_files.h"
#include "base/http_reason.h"
#include "commands/agent/session/agent_events.h"
#include "commands/agent/session/run_settings.h"
#include "commands/agent/session/sandbox_runner.h"
#include "commands/agent/session/text_cuts.h"
#include "tools/project_paths.h"
#include "tools/agent_utilities.h"
#include "commands/permissions/known_git_logins.h"
#include "commands/permissions/tool_guards.h"
#include "commands/permissions/tool_result_filter.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "providers/responses_text.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;

constexpr std::size_t kPreloadCap = 30'000;

template <class Payload>
void emit(const std::shared_ptr<shell::AppHandle>& app, const shell::PageEvent<Payload>& event,
          const Payload& payload) {
  if (!app) return;
  try {
    shell::emit(*app, event, payload);
  } catch (...) {
    // A window that cannot be told changes nothing for the sub-agent.
  }
}

std::string text_of(const json& object, const char* key, std::string fallback = {}) {
  if (!object.is_object()) return fallback;
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The checked path of a file the sub-agent reads: confined to its root, never a protected path.
std::expected<std::filesystem::path, std::string> readable_path(const std::string& path, const std::string& root) {
  auto confined = tools::confine_to_project(path, root);
  if (!confined) return std::unexpected(confined.error());
  // The write guard's protected paths (keys, credentials, ...) are off limits for reading too.
  // Checked on the path as written: the project folder itself may lie below a protected folder.
  auto verdict = permissions::classify_tool_call("write_file", json({{"path", path}}).dump(), false);
  if (auto* blocked = std::get_if<permissions::Block>(&verdict)) return std::unexpected(blocked->reason);
  // A file of several names whose others may lie outside the root or be protected, as read_file has it.
  if (auto blocked = permissions::resolved_path_verdict("read_file", json({{"path", path}}).dump(), root))
    return std::unexpected(blocked->reason);
  return confined;
}

std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("read failed"));
  return text.str();
}

// What the sub-agent's model is shown of a file it reads or is given: git's own files without
// their logins, and no login git holds in any file (permissions::without_known_logins).
std::string shown_content(std::string_view written, const std::filesystem::path& checked, std::string content,
                          std::string_view root) {
  if (base::names_git_login_file(written) || base::names_git_login_file(checked.string()))
    content = base::hide_git_logins(content);
  return permissions::without_known_logins(content, root);
}

json function_tool(std::string name, std::string description, json properties, json required) {
  return {{"type", "function"},
          {"name", std::move(name)},
          {"description", std::move(description)},
          {"parameters", {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}}}};
}

std::string preview(std::string_view text, std::size_t bytes, bool marker) {
  if (text.size() <= bytes) return std::string(text);
  return std::string(byte_prefix(text, bytes)) + (marker ? "..." : "");
}

std::string run_sub_agent_call(const SubAgentInputs& inputs, const std::string& root, const std::string& name,
                               const std::string& arguments, const std::string& call_id) {
  if (name == "read_file") return sub_agent_read_file(arguments, root);
  if (name == "list_directory" || name == "search_code") {
    tools::ToolCallContext context;
    context.sandbox_path = root;
    context.xai_api_key = inputs.xai_key;
    context.tool_call_id = call_id;
    context.app = inputs.app;
    context.xai_base_url = inputs.xai_base_url + "/v1";
    // The guards of the main run hold here too: a directory outside the root is refused.
    const json args = json::parse(arguments, nullptr, false);
    const std::string path = text_of(args, "path");
    if (!path.empty()) {
      if (auto confined = tools::confine_to_project(path, root); !confined) return "Error: " + confined.error();
    }
    return utilities::cap_tool_output(execute_tool_call(name, arguments, context));
  }
  return "Sub-agent cannot use tool: " + name;
}

}  // namespace

json sub_agent_tools(const support::SubAgentProfile& profile) {
  json tools = json::array();
  for (auto server_tool : profile.server_tools) tools.push_back({{"type", std::string(server_tool)}});
  if (!profile.local_read_tools) return tools;
  tools.push_back(function_tool("read_file", "Read a file's contents. Returns the complete file.",
                                {{"path", {{"type", "string"}, {"description", "File path relative to project root"}}}},
                                {"path"}));
  tools.push_back(function_tool("list_directory", "List files and dirs. Junk dirs auto-excluded.",
                                {{"path", {{"type", "string"}, {"description", "Directory path"}}},
                                 {"recursive", {{"type", "boolean"}, {"description", "List recursively"}}},
                                 {"pattern", {{"type", "string"}, {"description", "Glob filter"}}}},
                                {"path"}));
  tools.push_back(function_tool("search_code", "Search for regex pattern in code files.",
                                {{"pattern", {{"type", "string"}, {"description", "Regex pattern"}}},
                                 {"path", {{"type", "string"}, {"description", "Directory to search"}}},
                                 {"extensions",
                                  {{"type", "array"},
                                   {"items", {{"type", "string"}}},
                                   {"description", "File extensions filter"}}}},
                                {"pattern"}));
  return tools;
}

std::string sub_agent_read_file(std::string_view arguments, const std::string& root) {
  const json args = json::parse(arguments, nullptr, false);
  const std::string path = text_of(args, "path");
  auto checked = readable_path(path, root);
  if (!checked) return "Error reading file: " + checked.error();
  auto content = read_whole(*checked);
  if (!content) return "Error reading file: " + content.error();
  const std::string size = std::to_string(content->size());
  return "── " + path + " (" + size + " bytes) ──\n" + shown_content(path, *checked, std::move(*content), root);
}

SubAgentOutcome run_sub_agent(const SubAgentInputs& inputs) {
  const auto& profile = inputs.profile ? *inputs.profile : support::find_sub_agent_profile("code");
  const std::string root = inputs.working_directory.value_or(inputs.project);
  const std::string profile_name(profile.name);

  std::string preload;
  for (const auto& file : inputs.context_files) {
    auto checked = readable_path(file, root);
    auto content = checked ? read_whole(*checked) : std::unexpected(checked.error());
    if (!content) {
      preload += "\n── " + file + " ── (error: " + content.error() + ")\n";
      continue;
    }
    std::string shown = shown_content(file, *checked, std::move(*content), root);
    if (shown.size() > kPreloadCap) {
      shown = std::string(byte_prefix(shown, kPreloadCap)) + "...\n[file truncated at 30KB for sub-agent context]";
    }
    preload += "\n── " + file + " ──\n" + shown + "\n";
  }
  const std::string guidelines =
      replace_all(std::string(profile.guidelines), "{max_tokens}", std::to_string(inputs.max_tokens));
  const std::string instructions =
      "You are a fast, focused sub-agent (#" + std::to_string(inputs.number) + ", profile: " + profile_name +
      "). Your only job is to complete the given mission and write a concise, structured markdown report. Do not "
      "chat, ask questions, or use hedging language \u2014 just execute and report.\n\nProject directory: " +
      root + "\n" + guidelines;
  std::string message = "## Mission\n" + inputs.mission;
  if (!preload.empty()) message += "\n\n## Pre-loaded files\n" + preload;
  json input = json::array({{{"role", "user"}, {"content", message}}});
  const json tools = sub_agent_tools(profile);

  net::ClientOptions options;
  options.timeout = std::chrono::seconds(90);
  net::HttpClient client(options);
  std::optional<std::string> previous_id;
  auto save = [&](const std::string& report) {
    return SubAgentOutcome{report, support::write_sub_agent_report(inputs.project, inputs.number, profile_name,
                                                                    inputs.mission, report)};
  };

  for (std::uint64_t iteration = 0; iteration < kSubAgentRequests; ++iteration) {
    json body = {{"model", std::string(support::sub_agent_model(profile))},
                 {"input", input},
                 {"max_output_tokens", inputs.max_tokens},
                 {"tools", tools}};
    if (previous_id) {
      body["previous_response_id"] = *previous_id;
    } else {
      body["instructions"] = instructions;
    }
    std::optional<json> response;
    std::string last_error;
    constexpr std::array<int, 2> kWaits{1000, 3000};
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) pause_run(std::chrono::milliseconds(kWaits[attempt - 1]), {});
      net::Request request;
      request.method = "POST";
      request.url = inputs.xai_base_url + "/v1/responses";
      request.headers = {{"Authorization", "Bearer " + inputs.xai_key}, {"Content-Type", "application/json"}};
      request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
      auto sent = client.open(std::move(request));
      if (!sent) {
        last_error = "network error: " + sent.error().message;
        continue;
      }
      const int status = sent->status();
      auto body = sent->read_all();
      if (status >= 200 && status < 300) {
        // An answer cut short after its status is unreadable, not a failed send: no retry.
        if (!body) {
          last_error = "parse error: " + body.error().message;
          break;
        }
        json parsed = json::parse(*body, nullptr, false);
        if (parsed.is_discarded()) {
          last_error = "parse error: invalid JSON in response body";
          break;
        }
        // JSON that is no object ("[]", "null") holds no turn: it is no report "with no output".
        if (!parsed.is_object()) {
          last_error = "parse error: " + base::not_understood_text(status, *body);
          break;
        }
        response = std::move(parsed);
        break;
      }
      // What the service said of it in whatever form its body takes, the key hidden before the
      // cut; an unreadable refusal counts as empty.
      const std::string said = net::provider_said(body ? *body : std::string(), {inputs.xai_key});
      last_error = "HTTP " + std::to_string(status) + ": " + std::string(byte_prefix(said, 300));
      if (status != 429 && status < 500) break;
    }
    if (!response) {
      return {"## Sub-Agent #" + std::to_string(inputs.number) + " \u2014 FAILED\n\n**Error:** " + last_error +
                  "\n\n**Mission:** " + inputs.mission +
                  "\n\n**Retries exhausted:** 2 attempts with exponential backoff.\n\n> The sub-agent could not "
                  "complete its mission. Consider:\n> - Retrying with a simpler mission\n> - Using tools directly "
                  "instead of delegating\n> - Checking if the project path is correct",
              std::nullopt};
    }
    previous_id.reset();
    if (response->is_object() && response->contains("id") && (*response)["id"].is_string()) {
      previous_id = (*response)["id"].get<std::string>();
    }
    const json outputs = response->is_object() && response->contains("output") && (*response)["output"].is_array()
                             ? (*response)["output"]
                             : json::array();
    std::string text;
    json next_input = json::array();
    bool called = false;
    for (const auto& item : outputs) {
      const std::string type = text_of(item, "type");
      if (type == "message" && item.contains("content") && item["content"].is_array()) {
        for (const auto& part : providers::message_texts(item)) text += part;
      } else if (type == "function_call") {
        called = true;
        const std::string call_id = text_of(item, "call_id");
        const std::string name = text_of(item, "name");
        const std::string arguments = utilities::html_unescape(text_of(item, "arguments", "{}"));
        emit(inputs.app, kSubAgentTool, SubAgentTool{inputs.number, iteration, name, arguments});
        // A sub-agent's tools pass the filter of every tool result, as the run's own do.
        std::string result =
            permissions::shown_tool_result(name, arguments, run_sub_agent_call(inputs, root, name, arguments, call_id), root);
        emit(inputs.app, kSubAgentToolResult,
             SubAgentToolResult{inputs.number, iteration, name, preview(result, 200, true)});
        next_input.push_back({{"type", "function_call_output"}, {"call_id", call_id}, {"output", std::move(result)}});
      }
    }
    if (!called) {
      if (text.empty()) text = "Sub-agent #" + std::to_string(inputs.number) + " completed with no output.";
      return save(text);
    }
    if (!text.empty()) {
      emit(inputs.app, kSubAgentText, SubAgentText{inputs.number, iteration, preview(text, 500, false)});
    }
    input = std::move(next_input);
  }
  return save("## Sub-Agent #" + std::to_string(inputs.number) +
              " \u2014 INCOMPLETE\n\nReached maximum iterations (8) without producing a final report.\nThe "
              "sub-agent may have been stuck in a tool-call loop.");
}

std::string spawn_sub_agent(std::string_view arguments, const SpawnContext& context) {
  if (*context.counter >= kMaxSubAgents) {
    return "Error: maximum sub-agents (" + std::to_string(kMaxSubAgents) +
           ") reached for this session. Work with existing reports or use tools directly.";
  }
  const std::uint64_t number = ++*context.counter;
  json args = json::parse(arguments, nullptr, false);
  if (!args.is_object()) args = json::object();
  SubAgentInputs inputs;
  inputs.number = number;
  inputs.mission = text_of(args, "mission", "No mission provided");
  if (args.contains("context_files") && args["context_files"].is_array()) {
    for (const auto& file : args["context_files"]) {
      if (file.is_string()) inputs.context_files.push_back(file.get<std::string>());
    }
  }
  inputs.max_tokens = 800;
  if (args.contains("max_tokens") && (args["max_tokens"].is_number_unsigned() ||
                                      (args["max_tokens"].is_number_integer() && args["max_tokens"].get<std::int64_t>() >= 0))) {
    inputs.max_tokens = static_cast<std::uint32_t>(std::min<std::uint64_t>(args["max_tokens"].get<std::uint64_t>(), 4000));
  }
  if (args.contains("working_directory") && args["working_directory"].is_string()) {
    inputs.working_directory = args["working_directory"].get<std::string>();
  }
  inputs.profile = &support::find_sub_agent_profile(text_of(args, "profile", "code"));
  inputs.project = context.project;
  inputs.xai_key = context.xai_key;
  inputs.xai_base_url = context.xai_base_url;
  inputs.app = context.app;
  const std::string profile(inputs.profile->name);

  emit(context.app, kSubAgentStart,
       SubAgentStart{number, std::string(byte_prefix(inputs.mission, 200)), inputs.context_files, profile});
  auto outcome = run_sub_agent(inputs);
  const std::string short_form = "## Sub-Agent #" + std::to_string(number) + " Report\n\n" + outcome.report;
  if (outcome.report.find("\u2014 FAILED") != std::string::npos ||
      outcome.report.find("\u2014 INCOMPLETE") != std::string::npos) {
    emit(context.app, kSubAgentFailed, SubAgentFailed{number, std::string(byte_prefix(outcome.report, 500)), profile});
    return utilities::cap_tool_output(short_form);
  }
  emit(context.app, kSubAgentComplete,
       SubAgentComplete{number, std::string(byte_prefix(outcome.report, 300)), profile, outcome.report_path});
  if (!outcome.report_path) return utilities::cap_tool_output(short_form);
  const bool cut = outcome.report.size() > 1500;
  return "## Sub-Agent #" + std::to_string(number) + " Report (profile: " + profile + ")\n\n" +
         std::string(byte_prefix(outcome.report, 1500)) + (cut ? "\n...[truncated]" : "") +
         "\n\n---\nFull report saved to: " + *outcome.report_path +
         "\nUse read_file to access the complete report if needed.";
}

}  // namespace kestrune::commands::agent::session

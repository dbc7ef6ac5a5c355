#include "commands/research_pipeline/research_tools.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/fill.h"
#include "base/os_errors.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "tools/agent_conversions.h"
#include "commands/agent/agent_loop/provider_schema.h"
#include "tools/confined_path.h"
#include "tools/catalogue_support.h"
#include "base/unicode_case.h"
#include "tools/tool_arguments.h"
#include "commands/edit_tools/whitespace.h"
#include "commands/hooks/shell_command.h"
#include "commands/permissions/tool_result_filter.h"
#include "commands/research_pipeline/pipeline_events.h"
#include "commands/research_pipeline/pipeline_settings.h"
#include "commands/research_pipeline/research_files.h"
#include "commands/web_search/brave_client.h"
#include "process/child_process.h"
#include "process/secret_env.h"
#include "tool_shell_exec/shell_guard.h"

namespace kestrune::commands::research_pipeline {
namespace {

namespace fs = std::filesystem;
namespace args = agent::tools::args;
using nlohmann::json;
using Outcome = std::expected<std::string, std::string>;

constexpr std::string_view kNoBraveKey = "No Brave Search API key configured";
constexpr std::uint64_t kMaxSearchCount = 20;

json string_property(std::string_view description) { return {{"type", "string"}, {"description", description}}; }

json research_tool(std::string_view provider, int which) {
  using agent::agent_loop::tools_to_provider_schema;
  switch (which) {
    case 0:
      return tools_to_provider_schema(provider, "quick_answer",
                                      "Get a quick AI-grounded answer to a factual question via Brave Search. Best "
                                      "for version numbers, compatibility checks, and factual lookups.",
                                      {{"query", string_property("The question to answer")}}, {"query"});
    case 1:
      return tools_to_provider_schema(
          provider, "deep_search",
          "Search the web for detailed information via Brave Web Search. Returns ranked results with snippets. Use "
          "for topics needing depth and multiple sources.",
          {{"query", string_property("The search query")},
           {"count", {{"type", "integer"}, {"description", "Number of results (1-20, default 5)"}, {"default", 5}}}},
          {"query"});
    case 2:
      return tools_to_provider_schema(provider, "execute_command",
                                      "Run a shell command for environment detection (e.g. uname -a, go version). "
                                      "Only use for safe, read-only commands.",
                                      {{"command", string_property("The shell command to run")}}, {"command"});
    default:
      return tools_to_provider_schema(provider, "read_file",
                                      "Read a project file to examine configuration, dependencies, or code structure.",
                                      {{"path", string_property("Path to the file to read")}}, {"path"});
  }
}

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return std::unexpected(base::os_error_text(EISDIR));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(base::os_error_text(errno));
  std::ostringstream whole;
  whole << in.rdbuf();
  if (in.bad()) return std::unexpected(base::os_error_text(errno));
  std::string text = std::move(whole).str();
  if (!base::is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

// The full path of a read: an absolute argument as it stands, anything else below the project.
std::string full_read_path(const std::string& path, const std::string& project_folder) {
  return !path.empty() && path.starts_with('/') ? path : project_folder + "/" + path;
}

// The file's text, cut for the model, when the path stays inside the project and names no key or
// credential file: the text goes to the provider.
Outcome read_project_file(const std::string& full, const std::string& project_folder, bool name_path_in_failure) {
  auto allowed = agent::executor_tools::outbound_file_path(full, project_folder);
  if (!allowed) return std::unexpected(allowed.error());
  auto text = read_text_file(*allowed);
  if (!text) {
    return std::unexpected(name_path_in_failure ? "Failed to read " + full + ": " + text.error()
                                                : "Failed to read: " + text.error());
  }
  return agent::support::truncate_with_marker(*text, kToolOutputLimit);
}

Outcome deep_search(const json& arguments, const std::optional<std::string>& brave_key, std::string& sent_query,
                    const net::HttpClient* client = nullptr) {
  sent_query = edit_tools::normalize_search_query(args::text(arguments, "query"));
  const std::uint64_t count = std::min(args::count(arguments, "count", 5), kMaxSearchCount);
  if (!brave_key) return std::unexpected(std::string(kNoBraveKey));
  auto results = web_search::brave_search_web(pipeline_endpoints().brave, *brave_key, sent_query, count, client);
  if (!results) return std::unexpected(results.error());
  return agent::format_search_results(*results);
}

Outcome quick_answer(const json& arguments, const std::optional<std::string>& brave_key, std::string& sent_query,
                     const net::HttpClient* client = nullptr) {
  sent_query = edit_tools::normalize_search_query(args::text(arguments, "query"));
  if (!brave_key) return std::unexpected(std::string(kNoBraveKey));
  return web_search::brave_answer_request(pipeline_endpoints().brave, *brave_key, sent_query, client);
}

struct CommandGuard {
  std::span<const std::string_view> fragments;
  std::string_view refusal;
  bool keep_stderr;
};
constexpr std::array<std::string_view, 5> kResearchFragments = {"rm ", "sudo", "chmod", "mkfs", "dd "};
constexpr std::array<std::string_view, 3> kEditorFragments = {"rm ", "sudo", "chmod"};
const CommandGuard kResearchGuard{kResearchFragments, "Blocked: destructive command not allowed in research", true};
const CommandGuard kEditorGuard{kEditorFragments, "Blocked: destructive command", false};

// A command the model chose, perhaps steered by a web page: the shell guard first, then the
// fragment list, then bash (the shell the guard reads) in the project with a time limit and no
// credentials in its environment.
Outcome run_guarded_command(const std::string& command, const std::string& project_folder, const CommandGuard& guard,
                            std::stop_token stop) {
  tool_shell_exec::ShellExecInput input;
  input.command = command;
  input.working_dir = project_folder;
  input.use_shell = true;
  const auto request = tool_shell_exec::build_shell_request(input);
  if (auto admitted = tool_shell_exec::validate_shell_command(request); !admitted)
    return std::unexpected(admitted.error().message);
  const std::string lowered = base::unicode_lower(command);
  for (auto fragment : guard.fragments)
    if (lowered.find(fragment) != std::string::npos) return std::unexpected(std::string(guard.refusal));
  process::RunOptions options;
  options.working_dir = project_folder;
  options.timeout = pipeline_settings().command_timeout;
  options.output_cap = 1024 * 1024;
  options.stop = std::move(stop);
  process::without_secrets(options);
  // Confined to the project; environment checks and reading need no network.
  auto ran = hooks::run_confined_shell(command, process::Confinement{.workspace = project_folder}, options);
  if (!ran) return std::unexpected("Command failed: " + ran.error());
  if (ran->ending == process::Ending::TimedOut) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options.timeout).count();
    return std::unexpected(base::fill("Command failed: timed out after {}s", static_cast<std::uint64_t>(seconds)));
  }
  if (ran->ending == process::Ending::Cancelled) return std::unexpected(std::string("Command failed: cancelled"));
  std::string text = base::to_utf8_lossy(ran->out.bytes);
  if (guard.keep_stderr) {
    const std::string errors = base::to_utf8_lossy(ran->err.bytes);
    if (!errors.empty()) text += "\nSTDERR: " + errors;
  }
  return agent::support::truncate_with_marker(text, kToolOutputLimit);
}

// What a research tool read or ran passes the filter of every tool result, as an agent run's does.
Outcome shown(const std::string& name, const json& arguments, Outcome result, const std::string& folder) {
  if (result) *result = permissions::shown_tool_result(name, arguments.dump(), std::move(*result), folder);
  return result;
}

Outcome execute_research_tool(const std::string& name, const json& arguments, const ResearchToolContext& context) {
  if (name == "read_file") {
    const std::string path = args::text(arguments, "path");
    auto text = shown(name, arguments, read_project_file(full_read_path(path, context.project_folder),
                                                         context.project_folder, true), context.project_folder);
    if (text) append_research_finding(context.research_folder, "read_file", path, *text);
    return text;
  }
  if (name == "deep_search" || name == "quick_answer") {
    std::string query;
    auto text = name == "deep_search" ? deep_search(arguments, context.brave_key, query, context.client.get())
                                      : quick_answer(arguments, context.brave_key, query, context.client.get());
    if (text) append_research_finding(context.research_folder, name, query, *text);
    return text;
  }
  if (name == "execute_command") {
    const std::string command = args::text(arguments, "command", "echo 'no command'");
    auto text = shown(name, arguments, run_guarded_command(command, context.project_folder, kResearchGuard, context.stop),
                      context.project_folder);
    if (text) append_research_finding(context.research_folder, "execute_command", command, *text);
    return text;
  }
  return std::unexpected("Unknown tool: " + name);
}

Outcome assembly_tool_call(const std::string& name, const json& arguments, AssemblyState& state,
                           shell::AppHandle& app, const std::string& session_id, const std::string& research_folder) {
  if (name == "write_section") {
    const std::string heading = args::text(arguments, "heading", "## Section");
    const std::string content = args::text(arguments, "content");
    std::lock_guard lock(state.mutex);
    if (!state.document.empty()) state.document += "\n\n";
    state.document += heading + "\n" + content;
    write_research_file(research_folder + "/document.md", state.document);
    emit_document(app, session_id, state.document);
    return base::fill("Section written: {} ({} chars)", heading, static_cast<std::uint64_t>(content.size()));
  }
  if (name == "finalize_document")
    return "Document finalized: " + args::text(arguments, "summary", "Document complete");
  return std::unexpected("Unknown tool: " + name);
}

Outcome pipeline_editor_tool(const std::string& name, const json& arguments, const EditorToolContext& context) {
  if (name == "read_file") {
    const std::string path = args::text(arguments, "path");
    return shown(name, arguments,
                 read_project_file(full_read_path(path, context.project_folder), context.project_folder, false),
                 context.project_folder);
  }
  if (name == "quick_answer") {
    std::string query;
    return quick_answer(arguments, context.brave_key, query);
  }
  if (name == "deep_search") {
    std::string query;
    return deep_search(arguments, context.brave_key, query);
  }
  if (name == "execute_command") {
    return shown(name, arguments,
                 run_guarded_command(args::text(arguments, "command", "echo 'no command'"), context.project_folder,
                                     kEditorGuard, context.stop),
                 context.project_folder);
  }
  if (name == "write_document") {
    const std::string content = args::text(arguments, "content");
    {
      std::lock_guard lock(context.working_copy->mutex);
      context.working_copy->document = content;
    }
    write_research_file(context.research_folder + "/document.md", content);
    emit_document(*context.app, context.session_id, content);
    return std::string("Document updated");
  }
  if (name == "update_section") {
    const std::string heading = args::text(arguments, "heading");
    const std::string content = args::text(arguments, "content");
    std::lock_guard lock(context.working_copy->mutex);
    context.working_copy->document = replace_markdown_section(context.working_copy->document, heading, content);
    write_research_file(context.research_folder + "/document.md", context.working_copy->document);
    emit_document(*context.app, context.session_id, context.working_copy->document);
    return "Section '" + heading + "' updated";
  }
  return std::unexpected("Unknown tool: " + name);
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t heading_level(std::string_view text) {
  std::size_t level = 0;
  while (level < text.size() && text[level] == '#') ++level;
  return level;
}

}  // namespace

std::vector<json> research_tool_definitions(std::string_view provider) {
  return {research_tool(provider, 0), research_tool(provider, 1), research_tool(provider, 2),
          research_tool(provider, 3)};
}

std::vector<json> assembly_tool_definitions(std::string_view provider) {
  using agent::agent_loop::tools_to_provider_schema;
  return {tools_to_provider_schema(
              provider, "write_section",
              "Append a complete section to the document. Include heading and full content.",
              {{"heading", string_property("Section heading (e.g. '## Architecture')")},
               {"content", string_property("Full section content in markdown")}},
              {"heading", "content"}),
          tools_to_provider_schema(provider, "finalize_document",
                                   "Mark the document as complete. Call this after all sections have been written.",
                                   {{"summary", string_property("Brief summary of the assembled document")}},
                                   {"summary"})};
}

std::vector<json> editor_tool_definitions(std::string_view provider) {
  using agent::agent_loop::tools_to_provider_schema;
  auto tools = research_tool_definitions(provider);
  tools.push_back(tools_to_provider_schema(provider, "write_document",
                                           "Replace the entire document content with new content.",
                                           {{"content", string_property("The full new document content")}},
                                           {"content"}));
  tools.push_back(tools_to_provider_schema(provider, "update_section",
                                           "Update a specific section of the document by heading.",
                                           {{"heading", string_property("The exact heading to find and replace")},
                                            {"content", string_property("New content for this section")}},
                                           {"heading", "content"}));
  return tools;
}

LoopToolExecutor no_tools_in_phase() {
  return [](const std::string& name, const json&) -> Outcome {
    return std::unexpected("No tools available in this phase (called: " + name + ")");
  };
}

LoopToolExecutor make_research_executor(ResearchToolContext context) {
  return [context = std::move(context)](const std::string& name, const json& arguments) {
    return execute_research_tool(name, arguments, context);
  };
}

LoopToolExecutor assembly_executor(std::shared_ptr<shell::AppHandle> app, std::string session_id,
                                   std::string research_folder, std::shared_ptr<AssemblyState> state) {
  return [app = std::move(app), session_id = std::move(session_id), research_folder = std::move(research_folder),
          state = std::move(state)](const std::string& name, const json& arguments) {
    return assembly_tool_call(name, arguments, *state, *app, session_id, research_folder);
  };
}

LoopToolExecutor pipeline_editor_executor(EditorToolContext context) {
  return [context = std::move(context)](const std::string& name, const json& arguments) {
    return pipeline_editor_tool(name, arguments, context);
  };
}

std::string replace_markdown_section(std::string_view document, std::string_view heading, std::string_view content) {
  const auto lines = base::split_lines_trim_cr(document);
  const std::string_view target = trimmed(heading);
  const std::size_t level = heading_level(target);
  auto found = level == 0 ? lines.end()
                          : std::ranges::find_if(lines, [&](std::string_view line) { return trimmed(line) == target; });
  if (found == lines.end()) return base::fill("{}\n\n{}\n{}", document, target, content);
  const std::size_t start = static_cast<std::size_t>(found - lines.begin());
  std::size_t end = lines.size();
  for (std::size_t i = start + 1; i < lines.size(); ++i) {
    const std::size_t other = heading_level(trimmed(lines[i]));
    if (other >= 1 && other <= level) {
      end = i;
      break;
    }
  }
  std::vector<std::string_view> result(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start));
  result.push_back(target);
  for (auto line : base::split_lines_trim_cr(content)) result.push_back(line);
  if (end < lines.size()) {
    result.push_back("");
    result.insert(result.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  }
  std::string joined;
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (i) joined += '\n';
    joined += result[i];
  }
  return joined;
}

}  // namespace kestrune::commands::research_pipeline

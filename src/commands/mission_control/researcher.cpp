#include "commands/mission_control/researcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>

#include "base/clock.h"
#include "base/git_login_files.h"
#include "commands/permissions/tool_result_filter.h"
#include "base/logger.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "tools/agent_conversions.h"
#include "commands/chat/search_query.h"
#include "commands/mission_control/agent_tools.h"
#include "commands/mission_control/mc_events.h"
#include "commands/mission_control/mission_models.h"
#include "commands/mission_control/mission_store.h"
#include "commands/mission_control/mission_util.h"
#include "commands/mission_control/research_store.h"
#include "commands/web_search/brave_client.h"
#include "commands/web_search/web_search_endpoints.h"
#include "platform/paths.h"
#include "runtime/task_pool.h"
#include "tool_file_ops/path_policy.h"

namespace kestrune::commands::mission_control {
namespace {

namespace fs = std::filesystem;
using worktree::AgentActivityType;

auto logger() { return base::logger_for("kestrune_lib::commands::mission_control::researcher"); }
auto dispatcher_logger() { return base::logger_for("kestrune_lib::commands::mission_control"); }

constexpr std::size_t kReadLimit = 10000;
constexpr std::chrono::seconds kCommandTimeout{300};

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

void save_quietly(const ResearchSession& session) {
  if (auto saved = save_research_session(session); !saved) {
    logger()->warn("[mc/researcher:{}] {}", session.id, saved.error());
  }
}

TaskActivity activity_entry(std::string task_id, AgentActivityType type, std::string summary) {
  auto activity = new_activity(std::move(task_id), type);
  activity.summary = std::move(summary);
  return activity;
}

// ---- Researcher tools ------------------------------------------------------------------

std::string read_host_file(const nlohmann::json& args) {
  const std::string path = text_arg(args, "path");
  std::error_code error;
  fs::path resolved = fs::canonical(fs::path(path), error);
  if (error) resolved = fs::path(path);
  const std::string resolved_text = base::to_utf8_lossy(resolved.string());
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env ? home_env : ".";
  auto under = [&](std::string_view root) {
    return resolved_text == root || (resolved_text.starts_with(root) && resolved_text.size() > root.size() &&
                                     resolved_text[root.size()] == '/');
  };
  if (!under(home) && !under("/usr") && !under("/etc")) {
    return "Error: can only read files under home directory, /usr, or /etc";
  }
  // What is read goes to outside models and into findings.jsonl: never keys, credentials,
  // environment files, this program's own data folder or the folders it keeps keys in (the
  // path policy's refusals).
  std::error_code data_error;
  const fs::path data = fs::weakly_canonical(mc_data_dir(), data_error);
  const std::string data_text = base::to_utf8_lossy((data_error ? mc_data_dir() : data).string());
  if (resolved_text == data_text || resolved_text.starts_with(data_text + "/")) {
    return "Path '" + path + "' is outside allowed directories";
  }
  if (auto policy = tool_file_ops::PathPolicy::create({"/"}, {})) {
    if (auto checked = policy->check_patterns(resolved, path); !checked) return checked.error().message;
  }
  // Nor the logins git keeps: a store is refused, and git's settings are read without theirs.
  if (base::names_credential_store(resolved_text) || base::names_credential_store(path))
    return "Path '" + path + "' is a store of git's logins";
  const bool git_file = base::names_git_login_file(resolved_text) || base::names_git_login_file(path);
  std::error_code kind;
  if (fs::is_directory(resolved, kind)) return "Error reading file: Is a directory (os error 21)";
  std::FILE* file = std::fopen(resolved.c_str(), "rb");
  if (!file) {
    const int code = errno;
    return "Error reading file: " + std::error_code(code, std::generic_category()).message() + " (os error " +
           std::to_string(code) + ")";
  }
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  if (!base::is_valid_utf8(bytes)) return "Error reading file: stream did not contain valid UTF-8";
  return first_chars(git_file ? base::hide_git_logins(bytes) : bytes, kReadLimit);
}

std::string run_host_command(const nlohmann::json& args, std::stop_token stop) {
  const std::string command = text_arg(args, "command");
  // A first line of defence only: the command runs without this program's secrets, with no
  // input, bounded in time and with its whole process group killed after it. Confined, it looks
  // at the system from an empty private HOME, writes nowhere and has no network.
  return run_tool_command(command, {"rm -rf /", "mkfs", "dd if=", "> /dev/", "sudo rm"}, platform::home_dir(),
                          process::Confinement{}, kCommandTimeout, stop);
}

std::uint64_t result_count(const nlohmann::json& args) {
  if (!args.is_object()) return 5;
  auto it = args.find("count");
  if (it == args.end() || !it->is_number_integer()) return 5;
  if (it->is_number_unsigned()) return std::min<std::uint64_t>(it->get<std::uint64_t>(), 10);
  const auto value = it->get<std::int64_t>();
  return value < 0 ? 5 : std::min<std::uint64_t>(static_cast<std::uint64_t>(value), 10);
}

std::string finding_query(const nlohmann::json& args) {
  if (args.is_object()) {
    for (const char* key : {"query", "command", "path"}) {
      if (auto it = args.find(key); it != args.end() && it->is_string()) return it->get<std::string>();
    }
  }
  return {};
}

// ---- Phases -------------------------------------------------------------------------------

struct PhaseInfo {
  const char* role;
  const char* opening;
};
constexpr PhaseInfo kPhases[] = {
    {"planner", "Creating research plan..."},
    {"search", "Starting web search and data gathering..."},
    {"synth", "Launching synthesis workers to analyze findings..."},
    {"writer", "Assembling final document from synthesis summaries..."},
};

std::string planner_prompt(const std::string& date) {
  return "You are a research planner. Today's date is " + date +
         ". Given a project description, produce a focused research plan as a numbered checklist of 8-15 specific "
         "topics to investigate.\n\n## Rules\n- Each item should be a CONCRETE question or lookup, not a vague "
         "category\n- Group related items together\n- Include environment detection (OS, installed tools/versions) "
         "as the first group\n- Cover: core technologies, architecture patterns, dependencies, APIs, testing, "
         "deployment\n- Do NOT include items that are just \"research X\" \xE2\x80\x94 be specific about what to "
         "find out\n- End your response with \"PLAN COMPLETE\"\n\n## Example\nFor \"Build a CLI tool with Go and "
         "SQLite\":\n1. Detect host OS, Go version, SQLite version\n2. Compare Go CLI frameworks: cobra vs "
         "urfave/cli vs stdlib flag\n3. Compare Go SQLite drivers: github.com/mattn/go-sqlite3 vs modernc.org/sqlite "
         "vs zombiezen.com/go/sqlite\n4. SQLite FTS5 setup, tokenizer options, ranking with BM25\n5. ...etc";
}

std::string search_prompt(const std::string& date, const std::string& plan) {
  return "Today's date: " + date +
         "\n\n## CRITICAL RULES \xE2\x80\x94 READ FIRST\n1. NEVER include a year in ANY search query. No \"2024\", "
         "\"2025\", \"2026\". The search API always returns current results. Adding a year restricts results to "
         "outdated pages. Say \"latest stable Go version\", NOT \"latest stable Go version 2024\".\n2. Your ONLY job "
         "is to SEARCH and GATHER information. Do NOT write documents, summaries, or analysis.\n3. Follow the "
         "research plan below. Stop when all topics are covered.\n\n## Research Plan\n" +
         plan +
         "\n\n## Tools\n**quick_answer** \xE2\x80\x94 Try FIRST for factual questions: version numbers, "
         "compatibility, \"does X support Y?\". Fast and cheap.\n**deep_search** \xE2\x80\x94 For detailed content: "
         "implementation guides, API docs, architecture patterns. Returns ranked web results with "
         "snippets.\n**execute_command** \xE2\x80\x94 Check installed software versions, detect OS, list "
         "tools.\n**read_file** \xE2\x80\x94 Inspect existing project files, configs.\n\n## Process\n1. Start with "
         "environment detection (run commands for OS, tool versions)\n2. Work through the research plan topics in "
         "order\n3. Use quick_answer for facts, deep_search for depth\n4. When all plan topics are covered, say "
         "\"Research complete\" and stop\n5. Do NOT repeat searches for topics already covered\n6. NEVER include a "
         "year (2024, 2025, 2026, etc.) in search queries";
}

std::string synthesis_prompt(const std::string& date) {
  return "You are an expert technical analyst. Today's date is " + date +
         ". You will receive raw research findings (search results, command outputs, file contents) about a specific "
         "topic. Produce a focused markdown summary.\n\n## Output Format\nOrganize your summary with these sections "
         "(skip any that don't apply):\n- **Key Facts**: Version numbers, compatibility info, requirements\n- "
         "**Architecture & Patterns**: Design patterns, best practices, recommended approaches\n- **Implementation "
         "Details**: APIs, interfaces, configuration, code examples\n- **Dependencies & Tools**: Required packages, "
         "tools, their versions\n- **Gotchas & Considerations**: Known issues, limitations, migration notes\n- "
         "**Sources**: URLs and references\n\n## Rules\n- Be thorough but concise.\n- Include specific version "
         "numbers, code snippets, and URLs from the findings.\n- Skip duplicate or irrelevant findings.\n- Do NOT pad "
         "with generic advice \xE2\x80\x94 only include information that came from the findings.";
}

providers::ToolRunner no_tools() {
  return [](std::string, nlohmann::json) -> std::expected<std::string, std::string> { return std::string(); };
}

struct WorkerResult {
  std::uint64_t index = 0;
  std::expected<double, std::string> cost;
};

WorkerResult synthesis_worker(std::uint64_t index, std::string findings_text, const ResearchSession& session,
                              const std::string& system_prompt, const ResearchRun& run) {
  const std::string role = "synth-" + std::to_string(index);
  providers::AgentLoopRequest request;
  request.prompt = std::vector<providers::PromptBlock>{
      {std::move(findings_text), true},
      {"Original research request:\n" + session.prompt +
           "\n\nSynthesize the findings above into a comprehensive analysis summary.",
       false}};
  request.model = session.synthesis_model;
  request.system_prompt = system_prompt;
  request.tool_runner = no_tools();
  request.max_iterations = 1;
  request.max_tokens = 64000;
  request.control.stop = run.stop;
  auto outcome = run_model(std::move(request), run.keys);
  if (!outcome) {
    const std::string error = outcome.error().display();
    (void)write_synthesis_output(session.id, index,
                                 "[Synthesis worker " + std::to_string(index) + " failed: " + error + "]");
    record_research_activity(run.app, session.id,
                             activity_entry(role, AgentActivityType::tool_result,
                                            "Synthesis worker " + std::to_string(index) + " FAILED: " + error));
    return {index, std::unexpected(error)};
  }
  (void)write_synthesis_output(session.id, index, outcome->text);
  record_model_usage(session.id, session.synthesis_model, "research-synthesis",
                     outcome->input_tokens, outcome->output_tokens);
  record_research_activity(run.app, session.id,
                           activity_entry(role, AgentActivityType::tool_result,
                                          "Synthesis worker " + std::to_string(index) + " complete (" +
                                              std::to_string(outcome->text.size()) + " chars, $" +
                                              four_decimals(outcome->cost_usd) + ")"));
  return {index, outcome->cost_usd};
}

// Emits and writes one written document; "Document written (N lines)".
std::string put_document(const std::shared_ptr<shell::AppHandle>& app, const std::string& session_id,
                         std::mutex& mutex, std::string& slot, std::string content) {
  const std::size_t lines = base::split_lines(content).size();
  {
    std::lock_guard lock(mutex);
    slot = content;
  }
  (void)write_document_md(session_id, content);
  emit_mc_event(app, research_document_update_event(session_id, content));
  return "Document written (" + std::to_string(lines) + " lines)";
}

std::string content_arg(const nlohmann::json& args) {
  if (args.is_object()) {
    if (auto it = args.find("content"); it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

void stop_session(ResearchSession& session, const std::shared_ptr<shell::AppHandle>& app) {
  session.status = ResearchStatus::stopped;
  session.phase_artifacts = read_research_artifacts(session.id);
  save_quietly(session);
  emit_mc_event(app, research_phase_change_event(session.id, "stopped", session.phase_artifacts));
}

// The first "# " heading, even an empty one; nothing when the document has none.
std::optional<std::string> title_from(const std::string& document) {
  for (const auto& line : base::split_lines(document)) {
    if (!line.starts_with("# ")) continue;
    std::string_view heading = line;
    while (heading.starts_with("# ")) heading.remove_prefix(2);
    return first_chars(heading, 80);
  }
  return std::nullopt;
}

std::expected<void, std::string> run_phases(ResearchSession& session, const ResearchRun& run) {
  // Where the folder says the last run stopped.
  int resume = 0;
  const std::string on_disk = read_document_md(session.id);
  std::optional<std::string> plan;
  if (on_disk.size() > 100) {
    resume = 4;
  } else {
    const auto outputs = read_synthesis_outputs(session.id);
    const bool all_done = std::none_of(outputs.begin(), outputs.end(),
                                       [](const std::string& text) { return text.starts_with("[Synthesis worker"); });
    if (outputs.size() >= std::max<std::uint64_t>(session.num_workers, 1) && all_done) {
      resume = 3;
    } else if (!read_findings(session.id).empty()) {
      resume = 2;
    } else {
      resume = read_plan_md(session.id) ? 1 : 0;
    }
    if (resume >= 1) plan = read_plan_md(session.id);
  }
  if (resume == 4) {
    logger()->info("[mc/researcher:{}] All phases already complete, nothing to resume", session.id);
    // A record whose document was lost (a run stopped between the file and the save) takes the file's.
    if (session.document.empty()) session.document = on_disk;
    return {};
  }
  if (resume <= 0) {
    enter_research_phase(session, run.app, 0);
    auto planned = research_plan(session, run);
    if (!planned) return std::unexpected(planned.error());
    plan = planned->plan;
    session.total_cost += planned->cost;
    save_quietly(session);
    logger()->info("[mc/researcher:{}] Planning complete (${})", session.id, four_decimals(planned->cost));
  }
  if (resume <= 1) {
    if (!plan) return std::unexpected(std::string("No research plan available for search phase"));
    enter_research_phase(session, run.app, 1);
    auto searched = research_search(session, *plan, run);
    if (!searched) return std::unexpected(searched.error());
    session.total_cost += *searched;
    save_quietly(session);
    logger()->info("[mc/researcher:{}] Search complete (${})", session.id, four_decimals(*searched));
  }
  if (resume <= 2) {
    enter_research_phase(session, run.app, 2);
    auto synthesized = research_synthesize(session, run);
    if (!synthesized) return std::unexpected(synthesized.error());
    session.total_cost += *synthesized;
    save_quietly(session);
    logger()->info("[mc/researcher:{}] Synthesis complete (${})", session.id, four_decimals(*synthesized));
  }
  enter_research_phase(session, run.app, 3);
  auto written = research_write_document(session, run);
  if (!written) return std::unexpected(written.error());
  session.total_cost += *written;
  save_quietly(session);
  logger()->info("[mc/researcher:{}] Assembly complete (${}), total: ${}", session.id, four_decimals(*written),
                 four_decimals(session.total_cost));
  return {};
}

}  // namespace

std::string research_status_name(ResearchStatus status) {
  switch (status) {
    case ResearchStatus::planning: return "planning";
    case ResearchStatus::searching: return "searching";
    case ResearchStatus::synthesizing: return "synthesizing";
    case ResearchStatus::writing: return "writing";
    case ResearchStatus::editing: return "editing";
    case ResearchStatus::completed: return "completed";
    case ResearchStatus::stopped: return "stopped";
  }
  return "stopped";
}

void record_research_activity(const std::shared_ptr<shell::AppHandle>& app, const std::string& session_id,
                              TaskActivity activity) {
  emit_mc_event(app, research_activity_event(session_id, activity));
  runtime::spawn([session_id, activity = std::move(activity)] { (void)append_researcher_log(session_id, activity); },
                 "research log append");
}

void enter_research_phase(ResearchSession& session, const std::shared_ptr<shell::AppHandle>& app,
                          std::uint64_t phase) {
  session.status = static_cast<ResearchStatus>(std::min<std::uint64_t>(phase, 6));
  session.phase_artifacts = read_research_artifacts(session.id);
  save_quietly(session);
  emit_mc_event(app, research_phase_change_event(session.id, research_status_name(session.status),
                                                 session.phase_artifacts));
  if (phase > 3) return;
  record_research_activity(app, session.id,
                           activity_entry(kPhases[phase].role, AgentActivityType::thinking, kPhases[phase].opening));
}

std::string researcher_tool_summary(std::string_view tool, const nlohmann::json& args) {
  auto cut = [&](const char* key) { return std::string(byte_prefix(text_arg(args, key), 60)); };
  if (tool == "read_file") return "reading: " + text_arg(args, "path");
  if (tool == "deep_search") return "searching: " + cut("query");
  if (tool == "quick_answer") return "asking: " + cut("query");
  if (tool == "execute_command") return "running: " + cut("command");
  if (tool == "write_document") return "writing spec document";
  if (tool == "update_document_section") return "updating section: " + text_arg(args, "heading");
  return std::string(tool);
}

providers::AgentCallbacks research_activity_hooks(const std::string& session_id, const std::string& role,
                                                  std::shared_ptr<shell::AppHandle> app) {
  providers::AgentCallbacks callbacks;
  callbacks.on_tool_call = [app, session_id, role](const providers::ToolCall& call) {
    auto activity = activity_entry(role, AgentActivityType::tool_call, researcher_tool_summary(call.name, call.input));
    activity.tool = call.name;
    try {
      activity.details = call.input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
    }
    record_research_activity(app, session_id, std::move(activity));
  };
  callbacks.on_tool_result = [app, session_id, role](const std::string&, const std::string& text) {
    auto activity = activity_entry(role, AgentActivityType::tool_result, first_chars(text, 120));
    activity.details = first_chars(text, 500);
    record_research_activity(app, session_id, std::move(activity));
  };
  callbacks.on_text = [app, session_id, role](const std::string& text) {
    auto activity = activity_entry(role, AgentActivityType::thinking, first_chars(text, 120));
    activity.details = text;
    record_research_activity(app, session_id, std::move(activity));
  };
  return callbacks;
}

std::vector<providers::ToolDef> researcher_tool_definitions() {
  return {
      spec("quick_answer",
           "Get a fast, AI-grounded answer to a factual question. Uses Brave Answers API with web-grounded citations. "
           "Best for: version numbers, compatibility checks, factual lookups, quick comparisons. Try this first "
           "\xE2\x80\x94 only fall back to deep_search if you need more detailed content.",
           {{"query", string_param("A clear factual question")}}, {"query"}),
      spec("deep_search",
           "Search the web and return detailed results with extended snippets from multiple sources. Uses Brave Web "
           "Search API with extra_snippets enabled. Best for: implementation guides, API documentation, architecture "
           "patterns, detailed technical content.",
           {{"query", string_param("Search query for in-depth research")},
            {"count", {{"type", "number"}, {"description", "Number of results (1-10, default 5)"}}}},
           {"query"}),
      spec("execute_command",
           "Execute a shell command on the host machine. Use this to check installed software versions, detect the "
           "OS, list available tools, etc.",
           {{"command", string_param("Shell command to execute")}}, {"command"}),
      spec("read_file",
           "Read a file from the host filesystem. Use this to inspect existing project files, config files, etc.",
           {{"path", string_param("Absolute file path to read")}}, {"path"}),
  };
}

std::vector<providers::ToolDef> spec_writer_tool_definitions() {
  auto tools = researcher_tool_definitions();
  tools.push_back(spec("write_document",
                       "Write or replace the entire spec document. Use this to create the initial draft and for major "
                       "rewrites. Content should be well-structured markdown.",
                       {{"content", string_param("Full markdown document content")}}, {"content"}));
  tools.push_back(spec("update_document_section",
                       "Update a specific section of the document by heading. Finds the heading and replaces "
                       "everything under it until the next heading of equal or higher level.",
                       {{"heading", string_param("The exact heading text to find (without the # prefix)")},
                        {"content", string_param("New content for this section (without the heading itself)")}},
                       {"heading", "content"}));
  return tools;
}

std::vector<providers::ToolDef> final_writer_tool_definitions() {
  return {spec("write_document",
               "Write or replace the entire spec document. Use this to create the final comprehensive document. "
               "Content should be well-structured markdown.",
               {{"content", string_param("Full markdown document content")}}, {"content"})};
}

std::expected<std::string, std::string> run_researcher_tool(const std::string& brave_key, std::string_view name,
                                                            const nlohmann::json& args, std::stop_token stop) {
  if (name == "read_file") return read_host_file(args);
  if (name == "execute_command") return run_host_command(args, stop);
  if (name == "quick_answer") {
    const std::string query = chat::normalize_whitespace(text_arg(args, "query"));
    return web_search::brave_answer_request(web_search::endpoints().brave, brave_key, query);
  }
  if (name == "deep_search") {
    const std::string query = chat::normalize_whitespace(text_arg(args, "query"));
    auto results = web_search::brave_search_web(web_search::endpoints().brave, brave_key, query, result_count(args));
    if (!results) return std::unexpected(results.error());
    return agent::format_search_results(*results);
  }
  return "Unknown tool: " + std::string(name);
}

std::expected<std::string, std::string> execute_researcher_tool(const std::string& session_id,
                                                                const std::string& brave_key, std::string_view name,
                                                                const nlohmann::json& args, std::stop_token stop) {
  auto result = run_researcher_tool(brave_key, name, args, stop);
  if (!result) return result;
  // The researcher's tools pass the filter of every tool result, as an agent run's do.
  *result = permissions::shown_tool_result(name, args.dump(), std::move(*result), "");
  (void)append_finding(session_id, {std::string(name), finding_query(args), *result, base::now_millis()});
  return result;
}

std::expected<PlanResult, std::string> research_plan(const ResearchSession& session, const ResearchRun& run) {
  providers::AgentLoopRequest request;
  request.prompt = session.prompt;
  request.model = session.synthesis_model;
  request.system_prompt = planner_prompt(today());
  request.tool_runner = no_tools();
  request.max_iterations = 1;
  request.max_tokens = 4096;
  request.control.stop = run.stop;
  auto outcome = run_model(std::move(request), run.keys);
  if (!outcome) return std::unexpected(outcome.error().display());
  (void)write_plan_md(session.id, outcome->text);
  record_model_usage(session.id, session.synthesis_model, "research-planning",
                     outcome->input_tokens, outcome->output_tokens);
  return PlanResult{outcome->text, outcome->cost_usd};
}

std::expected<double, std::string> research_search(const ResearchSession& session, const std::string& plan,
                                                   const ResearchRun& run) {
  providers::AgentLoopRequest request;
  request.prompt = "Research the following topic by following the research plan:\n\n" + session.prompt;
  request.callbacks = research_activity_hooks(session.id, "search", run.app);
  request.model = session.search_model;
  request.system_prompt = search_prompt(today(), plan);
  request.tools = researcher_tool_definitions();
  request.tool_runner = [id = session.id, key = run.brave_key, stop = run.stop](std::string name,
                                                                                nlohmann::json args) {
    return execute_researcher_tool(id, key, name, args, stop);
  };
  request.max_iterations = 25;
  request.max_tokens = 64000;
  request.control.stop = run.stop;
  auto outcome = run_model(std::move(request), run.keys);
  if (!outcome) return std::unexpected(outcome.error().display());
  record_model_usage(session.id, session.search_model, "research-search",
                     outcome->input_tokens, outcome->output_tokens);
  return outcome->cost_usd;
}

std::expected<double, std::string> research_synthesize(const ResearchSession& session, const ResearchRun& run) {
  const auto findings = read_findings(session.id);
  if (findings.empty()) {
    (void)write_synthesis_output(session.id, 0, "No findings were gathered during the search phase.");
    return 0.0;
  }
  const std::uint64_t n = findings.size();
  const std::uint64_t k = std::min<std::uint64_t>(n, std::max<std::uint64_t>(session.num_workers, 1));
  const std::uint64_t size = (n + k - 1) / k;
  const std::string system_prompt = synthesis_prompt(today());
  std::vector<std::future<WorkerResult>> workers;
  for (std::uint64_t i = 0; i < k; ++i) {
    const std::uint64_t begin = i * size;
    if (begin >= n) break;  // ceil-sized chunks can run out before K: nothing left to analyse
    const std::string role = "synth-" + std::to_string(i);
    if (auto existing = read_synthesis_output(session.id, i); existing && !existing->starts_with("[Synthesis worker")) {
      logger()->info("[mc/researcher] Synthesis worker {} already complete, skipping", i);
      emit_mc_event(run.app, research_activity_event(
                                 session.id, activity_entry(role, AgentActivityType::tool_result,
                                                            "Synthesis worker " + std::to_string(i) +
                                                                " already complete (resumed from disk)")));
      continue;
    }
    const std::uint64_t end = std::min(begin + size, n);
    std::vector<std::string> rendered;
    for (std::uint64_t j = begin; j < end; ++j) {
      const auto& finding = findings[j];
      rendered.push_back("### Finding " + std::to_string(j - begin + 1) + " [" + finding.tool + "]: " + finding.query +
                         "\n" + finding.result);
    }
    std::string text = join(rendered, "\n\n---\n\n");
    record_research_activity(run.app, session.id,
                             activity_entry(role, AgentActivityType::thinking,
                                            "Synthesis worker " + std::to_string(i) + " analyzing " +
                                                std::to_string(end - begin) + " findings (" +
                                                std::to_string(text.size() / 1024) + "KB input)"));
    workers.push_back(runtime::spawn_blocking_with_result(
        [i, text = std::move(text), session, system_prompt, run]() mutable {
          return synthesis_worker(i, std::move(text), session, system_prompt, run);
        }));
  }
  double total = 0;
  std::optional<std::string> first_error;
  std::size_t failed = 0;
  for (auto& worker : workers) {
    try {
      auto result = worker.get();
      if (result.cost) {
        total += *result.cost;
      } else {
        logger()->error("[mc/researcher] Synthesis worker failed: {}", result.cost.error());
        ++failed;
        if (!first_error) first_error = result.cost.error();
      }
    } catch (const std::exception& error) {
      logger()->error("[mc/researcher] Synthesis worker join error: {}", error.what());
      ++failed;
      if (!first_error) first_error = std::string("Synthesis worker join error: ") + error.what();
    }
  }
  // With every worker failed there is nothing to write a document from.
  if (!workers.empty() && failed == workers.size()) return std::unexpected(*first_error);
  return total;
}

std::expected<double, std::string> research_write_document(ResearchSession& session, const ResearchRun& run) {
  const auto outputs = read_synthesis_outputs(session.id);
  if (outputs.empty()) return 0.0;
  std::vector<std::string> blocks;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    blocks.push_back("## Analysis " + std::to_string(i + 1) + "\n\n" + outputs[i]);
  }
  std::string summaries = join(blocks, "\n\n---\n\n");
  record_research_activity(run.app, session.id,
                           activity_entry("writer", AgentActivityType::thinking,
                                          "Reading " + std::to_string(outputs.size()) + " synthesis summaries (" +
                                              std::to_string(summaries.size() / 1024) + "KB) for final assembly"));
  auto mutex = std::make_shared<std::mutex>();
  auto slot = std::make_shared<std::string>();
  providers::AgentLoopRequest request;
  request.prompt = std::vector<providers::PromptBlock>{
      {std::move(summaries), true},
      {"Original research request:\n" + session.prompt +
           "\n\nCombine the analysis summaries above into a single, comprehensive spec document. Use the "
           "write_document tool to save your output.",
       false}};
  request.callbacks = research_activity_hooks(session.id, "writer", run.app);
  request.model = session.synthesis_model;
  request.system_prompt = std::string(kResearchWriterPrompt);
  request.tools = final_writer_tool_definitions();
  request.tool_runner = [app = run.app, id = session.id, mutex, slot](
                            std::string name, nlohmann::json args) -> std::expected<std::string, std::string> {
    if (name != "write_document") return "Unknown tool: " + name;
    return put_document(app, id, *mutex, *slot, content_arg(args));
  };
  request.max_iterations = 3;
  request.max_tokens = 64000;
  request.control.stop = run.stop;
  auto outcome = run_model(std::move(request), run.keys);
  if (!outcome) return std::unexpected(outcome.error().display());
  record_model_usage(session.id, session.synthesis_model, "research-assembly",
                     outcome->input_tokens, outcome->output_tokens);
  std::string written;
  {
    std::lock_guard lock(*mutex);
    written = *slot;
  }
  if (!written.empty()) {
    session.document = std::move(written);
  } else if (!outcome->text.empty()) {
    session.document = outcome->text;
    (void)write_document_md(session.id, session.document);
    emit_mc_event(run.app, research_document_update_event(session.id, session.document));
  }
  if (!session.document.empty()) {
    record_research_activity(run.app, session.id,
                             activity_entry("writer", AgentActivityType::tool_result,
                                            "Document assembled (" + std::to_string(session.document.size()) +
                                                " chars, $" + four_decimals(outcome->cost_usd) + ")"));
  }
  return outcome->cost_usd;
}

void run_research_pipeline(ResearchSession session, const ResearchRun& run) {
  auto finished = run_phases(session, run);
  if (!finished) {
    logger()->error("[mc/researcher] Pipeline failed: {}", finished.error());
    stop_session(session, run.app);
    return;
  }
  session.status = ResearchStatus::editing;
  session.phase_artifacts = read_research_artifacts(session.id);
  if (auto title = title_from(session.document)) session.title = std::move(*title);
  save_quietly(session);
  emit_mc_event(run.app, research_completed_event(session.id, session.document, session.total_cost));
}

void run_research_phase(ResearchSession session, const std::string& phase, const ResearchRun& run) {
  auto ran = [&]() -> std::expected<void, std::string> {
    double cost = 0;
    if (phase == "planning") {
      enter_research_phase(session, run.app, 0);
      auto planned = research_plan(session, run);
      if (!planned) return std::unexpected(planned.error());
      cost = planned->cost;
    } else if (phase == "searching") {
      auto plan = read_plan_md(session.id);
      if (!plan) return std::unexpected(std::string("No research plan found \xE2\x80\x94 run planning phase first"));
      enter_research_phase(session, run.app, 1);
      auto searched = research_search(session, *plan, run);
      if (!searched) return std::unexpected(searched.error());
      cost = *searched;
    } else if (phase == "synthesizing") {
      enter_research_phase(session, run.app, 2);
      auto synthesized = research_synthesize(session, run);
      if (!synthesized) return std::unexpected(synthesized.error());
      cost = *synthesized;
    } else if (phase == "writing") {
      enter_research_phase(session, run.app, 3);
      auto written = research_write_document(session, run);
      if (!written) return std::unexpected(written.error());
      cost = *written;
    } else {
      return std::unexpected("Unknown phase: " + phase);
    }
    session.total_cost += cost;
    session.phase_artifacts = read_research_artifacts(session.id);
    save_quietly(session);
    return {};
  }();
  if (!ran) {
    dispatcher_logger()->error("[mc] Research phase {} failed: {}", phase, ran.error());
    // The page learns of the stop too: it would otherwise show the phase running for good.
    session.status = ResearchStatus::stopped;
    save_quietly(session);
    emit_mc_event(run.app, research_phase_change_event(session.id, "stopped", session.phase_artifacts));
  }
}

std::string update_section_by_heading(std::string_view document, std::string_view heading, std::string_view content) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  const std::string escaped = std::regex_replace(std::string(heading), special, R"(\$&)");
  const std::regex target("^(#{1,6})\\s+" + escaped + "\\s*$");
  static const std::regex any_heading("^(#{1,6})\\s+");
  // The patterns match whole strings.
  const auto views = base::split_lines(document);
  const std::vector<std::string> lines(views.begin(), views.end());
  std::size_t at = lines.size();
  std::size_t level = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (std::regex_search(lines[i], match, target, std::regex_constants::match_default)) {
      at = i;
      level = match[1].length();
      break;
    }
  }
  if (at == lines.size()) {
    return std::string(document) + "\n\n## " + std::string(heading) + "\n\n" + std::string(content);
  }
  std::size_t end = lines.size();
  for (std::size_t i = at + 1; i < lines.size(); ++i) {
    std::smatch match;
    if (std::regex_search(lines[i], match, any_heading) && static_cast<std::size_t>(match[1].length()) <= level) {
      end = i;
      break;
    }
  }
  std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at + 1));
  std::vector<std::string> tail(lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  return join(head, "\n") + "\n\n" + std::string(content) + "\n\n" + join(tail, "\n");
}

std::expected<std::string, std::string> research_editor_tool(const EditorContext& context, std::string_view name,
                                                             const nlohmann::json& args) {
  if (name == "write_document") {
    return put_document(context.app, context.session_id, *context.mutex, *context.document, text_arg(args, "content"));
  }
  if (name == "update_document_section") {
    const std::string heading = text_arg(args, "heading");
    std::string current;
    {
      std::lock_guard lock(*context.mutex);
      current = *context.document;
    }
    std::string updated = update_section_by_heading(current, heading, text_arg(args, "content"));
    {
      std::lock_guard lock(*context.mutex);
      *context.document = updated;
    }
    (void)write_document_md(context.session_id, updated);
    emit_mc_event(context.app, research_document_update_event(context.session_id, updated));
    return "Section \"" + heading + "\" updated";
  }
  return run_researcher_tool(context.brave_key, name, args);
}

std::expected<std::string, std::string> chat_researcher(const std::string& id, const std::string& message,
                                                        const ResearchRun& run) {
  auto session = load_research_session(id);
  if (!session) return std::unexpected("Research session " + id + " not found");
  EditorContext context{run.app, id, run.brave_key, std::make_shared<std::mutex>(),
                        std::make_shared<std::string>(session->document)};
  providers::AgentLoopRequest request;
  request.prompt = message;
  request.model = session->synthesis_model;
  request.system_prompt =
      "You are an expert technical researcher. The user has a spec document that you previously created, and they "
      "want to modify it.\n\n## Current Document\n" +
      session->document +
      "\n\n## Instructions\nModify the document based on the user's request. Use update_document_section to change "
      "specific sections, or write_document to rewrite the entire document. You can use quick_answer for factual "
      "lookups and deep_search for detailed research if needed.";
  request.tools = spec_writer_tool_definitions();
  request.tool_runner = [context](std::string name, nlohmann::json args) {
    return research_editor_tool(context, name, args);
  };
  request.max_iterations = 10;
  request.max_tokens = 64000;
  request.control.stop = run.stop;
  auto outcome = run_model(std::move(request), run.keys);
  if (!outcome) return std::unexpected(outcome.error().display());
  record_model_usage(id, session->synthesis_model, "research-chat", outcome->input_tokens, outcome->output_tokens);
  {
    // An emptied document reaches the record too: the file already says so.
    std::lock_guard lock(*context.mutex);
    session->document = *context.document;
  }
  session->total_cost += outcome->cost_usd;
  save_quietly(*session);
  return outcome->text;
}

}  // namespace kestrune::commands::mission_control

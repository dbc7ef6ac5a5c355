#include "commands/missions/mission_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <system_error>

#include <fmt/format.h>

#include "base/fd_writes.h"
#include "base/utf8.h"
#include "commands/agent/agent_loop/provider_schema.h"
#include "commands/agent/agent_loop/provider_tool_loop.h"
#include "commands/models/current_model.h"
#include "commands/agent/session/sandbox_runner.h"
#include "tools/project_paths.h"
#include "tools/agent_utilities.h"
#include "commands/missions/mission_core.h"
#include "commands/missions/mission_events.h"
#include "knowledge/tool_summaries.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "tx_git/checkpoint.h"

namespace kestrune::commands::missions {
namespace {

using nlohmann::json;
namespace loop = agent::agent_loop;

constexpr std::uint64_t kWorkerTurns = 25;
constexpr std::uint64_t kWorkerMaxTokens = 64000;
constexpr std::size_t kResultSummaryBytes = 120;
constexpr std::size_t kTextBytes = 200;
constexpr std::size_t kCommandSummaryBytes = 60;
constexpr std::size_t kCommandDetailBytes = 40;

// The text the orchestrator leaves on a task whose run ended under it.
constexpr std::string_view kRunEnded = "The mission's run ended before this task finished";

constexpr std::string_view kWorkerTools[] = {"read_file",  "list_directory",  "search_code", "write_file",
                                             "edit_file",  "execute_command", "write_note"};

bool is_worker_tool(std::string_view name) {
  for (auto tool : kWorkerTools)
    if (tool == name) return true;
  return false;
}

std::string_view trimmed_sandbox(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::optional<std::string> text_at(const json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

json typed(const char* type, const char* description = nullptr) {
  json schema = {{"type", type}};
  if (description) schema["description"] = description;
  return schema;
}
json text_list() { return {{"type", "array"}, {"items", {{"type", "string"}}}}; }

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool blank(std::string_view text) { return base::trim_whitespace(text).empty(); }

std::string write_note(const WorkerToolContext& context, const json& arguments) {
  const std::string content = text_at(arguments, "content").value_or("");
  // The notes folder was made with the sandbox; a missing one is the worker's failure to report.
  std::ofstream out(worker_note_path(context.sandbox_path, context.task_id), std::ios::binary | std::ios::trunc);
  if (!out) return "Failed to write note: " + std::error_code(errno, std::generic_category()).message();
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) return std::string("Failed to write note: write error");
  return "Note written";
}

void record_artifact(const WorkerToolContext& context, const json& arguments) {
  auto path = text_at(arguments, "path");
  if (!path) path = text_at(arguments, "file_path");
  if (!path || path->empty()) return;
  std::string resolved = agent::tools::resolve_sandbox_path(*path, context.sandbox_path);
  std::lock_guard guard(context.cells->artifacts_lock);
  auto& list = context.cells->artifacts;
  if (std::find(list.begin(), list.end(), resolved) == list.end()) list.push_back(std::move(resolved));
}

std::optional<std::string> checkpoint_detail(const std::string& name, const json& arguments) {
  if (name == "execute_command") {
    auto command = text_at(arguments, "command");
    return command ? cut_to_bytes(*command, kCommandDetailBytes) : std::string("cmd");
  }
  if (name == "write_file") return "write " + text_at(arguments, "path").value_or("file");
  if (name == "edit_file") return "edit " + text_at(arguments, "file_path").value_or("file");
  return std::nullopt;
}

knowledge::WorkerLogEntry log_entry(const WorkerToolContext& context, std::uint64_t turn, const char* type,
                                    const std::string& tool) {
  knowledge::WorkerLogEntry entry;
  entry.ts = utc_now_string();
  entry.session_id = context.session_id;
  entry.turn = turn;
  entry.entry_type = type;
  entry.tool_name = tool;
  return entry;
}

std::string call_summary(const std::string& tool, const json& arguments) {
  if (tool == "read_file") return "reading " + text_at(arguments, "path").value_or("");
  if (tool == "write_file") return "writing " + text_at(arguments, "path").value_or("");
  if (tool == "list_directory") return "listing " + text_at(arguments, "path").value_or("");
  if (tool == "write_note") return "writing coordination note";
  if (tool == "execute_command") {
    return "running: " + cut_to_bytes(text_at(arguments, "command").value_or(""), kCommandSummaryBytes);
  }
  return tool;
}

std::string worker_log_path(std::string_view sandbox_path, std::string_view task_id) {
  return std::string(trimmed_sandbox(sandbox_path)) + "/.logs/worker-" + std::string(task_id) + ".jsonl";
}

void append_worker_lines(std::string_view sandbox_path, std::string_view task_id, std::string_view lines) {
  const std::string path = worker_log_path(sandbox_path, task_id);
  if (path.find('\0') != std::string::npos) return;
  // Whole lines in one write, so lines of one log never interleave.
  (void)base::append_line(path, lines, 0666);
}

// Held until the step ends (the caller holds the turn lock).
void hold_worker_log(const WorkerToolContext& context, const knowledge::WorkerLogEntry& entry) {
  auto text = records::try_to_text(entry);
  if (!text) return;
  context.cells->held_log += *text;
  context.cells->held_log += '\n';
}

void emit_for(const std::shared_ptr<shell::AppHandle>& app, const std::string& mission_id, const std::string& task_id,
              const char* type, json data) {
  if (app) emit_mission_event(*app, {mission_id, type, task_id, std::move(data)});
}

// The tools as every worker of the provider sends them, written once a process.
std::shared_ptr<const std::string> written_worker_tools(const std::string& provider) {
  const auto written = [](const std::string& name) {
    return std::make_shared<const std::string>(loop::tools_text(mission_worker_tool_definitions(name)));
  };
  if (provider == "xai") {
    static const auto xai = written("xai");
    return xai;
  }
  if (provider == "anthropic") {
    static const auto anthropic = written("anthropic");
    return anthropic;
  }
  return written(provider);
}

// Appends what the context holds when it goes.
struct LogFlush {
  const WorkerToolContext& context;
  ~LogFlush() { flush_worker_log(context); }
};

}  // namespace

std::mutex& mission_git_lock() {
  static std::mutex lock;
  return lock;
}

std::string worker_note_path(std::string_view sandbox_path, std::string_view task_id) {
  return std::string(trimmed_sandbox(sandbox_path)) + "/.plan/notes/worker-" + std::string(task_id) + ".md";
}

std::vector<json> mission_worker_tool_definitions(const std::string& provider) {
  using loop::tools_to_provider_schema;
  return {
      tools_to_provider_schema(provider, "read_file", "Read a file's contents.",
                               {{"path", typed("string", "File path relative to project root")},
                                {"full", typed("boolean", "Read full file without truncation")}},
                               {"path"}),
      tools_to_provider_schema(provider, "list_directory", "List files and dirs. Junk dirs auto-excluded.",
                               {{"path", typed("string", "Directory path")},
                                {"recursive", typed("boolean")},
                                {"pattern", typed("string", "Glob filter")}},
                               {"path"}),
      tools_to_provider_schema(provider, "search_code", "Search for regex pattern in code files.",
                               {{"pattern", typed("string", "Regex pattern")},
                                {"path", typed("string", "Directory to search")},
                                {"extensions", text_list()}},
                               {"pattern"}),
      tools_to_provider_schema(provider, "write_file",
                               "Write content to a file. Creates the file and parent dirs if needed.",
                               {{"path", typed("string", "File path")}, {"content", typed("string", "File content")}},
                               {"path", "content"}),
      tools_to_provider_schema(provider, "edit_file", "Search and replace text in a file.",
                               {{"file_path", typed("string", "File to edit")},
                                {"search", typed("string", "Text to find")},
                                {"replace", typed("string", "Replacement text")},
                                {"match_mode", typed("string", "exact or regex")}},
                               {"file_path", "search", "replace"}),
      tools_to_provider_schema(provider, "execute_command", "Run a shell command in the sandbox.",
                               {{"command", typed("string", "Shell command")},
                                {"args", text_list()},
                                {"cwd", typed("string", "Working directory")},
                                {"timeout_secs", typed("integer", "Timeout (default 120)")}},
                               {"command"}),
      tools_to_provider_schema(provider, "write_note",
                               "Write a coordination note that other workers can read. Use to document decisions, "
                               "APIs, or anything the next worker should know.",
                               {{"content", typed("string", "Note content in markdown")}}, {"content"}),
  };
}

void append_worker_log(std::string_view sandbox_path, std::string_view task_id, const knowledge::WorkerLogEntry& entry) {
  auto text = records::try_to_text(entry);
  if (!text) return;
  text->push_back('\n');
  append_worker_lines(sandbox_path, task_id, *text);
}

WorkerCells::~WorkerCells() {
  if (log_fd >= 0) ::close(log_fd);
}

void flush_worker_log(const WorkerToolContext& context) {
  auto& cells = *context.cells;
  std::lock_guard guard(cells.turn_lock);
  if (cells.held_log.empty()) return;
  std::string lines;
  lines.swap(cells.held_log);
  // A log removed meanwhile (a command the worker ran, a clean of the folder) is made again at its
  // path, as an append by path would.
  if (struct stat status{}; cells.log_fd >= 0 && (::fstat(cells.log_fd, &status) != 0 || status.st_nlink == 0)) {
    ::close(cells.log_fd);
    cells.log_fd = -1;
  }
  if (cells.log_fd < 0) {
    // Opened once for the run: a folder of many workers' logs is not searched and locked again
    // for every step. A failed open is tried again at the next append.
    const std::string path = worker_log_path(context.sandbox_path, context.task_id);
    if (path.find('\0') != std::string::npos) return;
    // Workers of a wave tend to create their logs at the same moment; the kernel would have the
    // others spin on the folder's lock while one creates, so they wait here asleep instead.
    static std::mutex creating;
    std::lock_guard one_at_a_time(creating);
    cells.log_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (cells.log_fd < 0) return;
  }
  // Whole lines in one write, so lines of one log never interleave; failures are ignored as
  // before, and a log that failed a write is opened again at the next append.
  if (!base::write_all(cells.log_fd, lines)) {
    ::close(cells.log_fd);
    cells.log_fd = -1;
  }
}

std::string execute_mission_worker_tool(const WorkerToolContext& context, const std::string& name,
                                        const json& arguments) {
  if (!is_worker_tool(name)) return "Error: Tool '" + name + "' is not available to mission workers";
  // The step's lines go to the log once its result is in, or when the call returns without one.
  const LogFlush flush_at_end{context};
  std::string arguments_text;
  try {
    arguments_text = arguments.dump();
  } catch (const json::exception&) {
    arguments_text.clear();
  }
  {
    std::lock_guard guard(context.cells->turn_lock);
    auto entry = log_entry(context, ++context.cells->turn, "tool_call", name);
    entry.tool_args = knowledge::session_log_tool_summary(name, arguments_text);
    hold_worker_log(context, entry);
  }
  if (name == "write_note") return write_note(context, arguments);
  if (name == "write_file" || name == "edit_file") record_artifact(context, arguments);

  agent::tools::ToolCallContext call;
  call.sandbox_path = context.sandbox_path;
  call.xai_api_key = context.api_key;
  call.xai_base_url = context.xai_base_url;
  call.app = context.app;
  call.caller_note = context.session_id;
  call.confine_commands = true;
  std::string result = agent::session::run_sandbox_code(name, arguments_text, std::move(call), context.sandbox);

  {
    std::lock_guard guard(context.cells->turn_lock);
    auto entry = log_entry(context, context.cells->turn, "tool_result", name);
    entry.tool_result = knowledge::session_log_tool_result(name, result);
    hold_worker_log(context, entry);
  }
  // Before the checkpoint, which commits the step's log lines with its changes.
  flush_worker_log(context);
  if (auto detail = checkpoint_detail(name, arguments)) {
    std::string refused;
    {
      std::lock_guard guard(mission_git_lock());
      auto made = tx_git::checkpoint_commit(context.sandbox_path, name, *detail);
      if (!made) refused = std::move(made.error().reason);
    }
    // Refused in words (git in the middle of a merge, ...): the worker's log says why the step
    // left no checkpoint.
    if (!refused.empty()) {
      std::lock_guard guard(context.cells->turn_lock);
      auto entry = log_entry(context, context.cells->turn, "error", name);
      entry.tool_result = std::move(refused);
      hold_worker_log(context, entry);
    }
  }
  return agent::utilities::cap_tool_output(std::move(result));
}

std::string mission_worker_system_prompt(const RemoteMissionTask& task, const std::string& dependency_context,
                                         const std::string& sandbox_path) {
  const std::string root(trimmed_sandbox(sandbox_path));
  std::string shared;
  if (auto content = read_whole(root + "/.plan/context.md"); content && !blank(*content)) {
    shared = "## Shared Context\n" + *content + "\n\n";
  }
  std::string notes;
  for (const auto& dependency : task.depends_on) {
    auto note = read_whole(worker_note_path(root, dependency));
    if (!note || blank(*note)) continue;
    notes += "### Notes from task " + dependency + ":\n" + *note + "\n\n";
  }
  if (!notes.empty()) notes = "## Notes from Other Workers\n" + notes + "\n\n";
  std::string dependencies;
  if (!dependency_context.empty()) {
    dependencies = "## Context from completed dependencies\n" + dependency_context + "\n\n";
  }
  return "You are a skilled software developer executing a specific task in a larger project.\n\n## Task: " +
         task.title + "\n\n## Instructions\n" + task.instructions + "\n\n" + shared + notes + dependencies +
         "Project directory: " + sandbox_path +
         "/workspace\nWhen finished, use write_note to summarize what you built and any decisions you made.\n\n"
         "Rules:\n- Focus only on your assigned task. Do not modify unrelated files.\n"
         "- Create well-structured, production-quality code.\n"
         "- If you encounter an error, try to fix it. If you can't, describe the problem clearly.\n"
         "- Be thorough but efficient — complete the task in as few iterations as possible.";
}

WorkerRun run_mission_worker(MissionWorkerInput input) {
  const RemoteMissionTask& task = input.task;
  const std::string session_id = task.worker_session_id.value_or(task.id);
  // What the provider serves now: a model it has retired goes out as the replacement it names.
  const std::string model = models::current_model(task.model.value_or(input.default_model), input.provider);
  const std::string prompt = mission_worker_system_prompt(task, input.dependency_context, input.sandbox_path);

  knowledge::WorkerLogEntry start;
  start.ts = utc_now_string();
  start.session_id = session_id;
  start.turn = 0;
  start.entry_type = "session_start";
  start.final_message = "Task: " + task.title;
  start.model = model;

  WorkerToolContext context;
  context.app = input.app;
  context.sandbox_path = input.sandbox_path;
  context.task_id = task.id;
  context.session_id = session_id;
  context.api_key = input.api_key;
  context.xai_base_url = input.xai_base_url;
  context.sandbox = input.sandbox;
  {
    // With the first step's lines, or when the run ends without one.
    std::lock_guard guard(context.cells->turn_lock);
    hold_worker_log(context, start);
  }
  std::optional<LogFlush> flush_at_end(std::in_place, context);

  const std::string mission_id = input.mission_id, task_id = task.id;
  const auto app = input.app;
  // False when the save that marked the task running failed: the run is over, nothing more is told.
  const auto may_go_on = [started = input.started] { return !started.valid() || started.get(); };
  loop::AgentLoopCallbacks callbacks;
  callbacks.on_tool_call = [app, mission_id, task_id, may_go_on](const loop::LoopToolCall& call) {
    if (!may_go_on()) return;
    emit_for(app, mission_id, task_id, "task_activity",
             {{"type", "tool_call"}, {"tool", call.name}, {"summary", call_summary(call.name, call.arguments)},
              {"details", call.arguments}});
  };
  callbacks.on_tool_result = [app, mission_id, task_id, may_go_on](const std::string&, const std::string& text) {
    if (!may_go_on()) return;
    emit_for(app, mission_id, task_id, "task_activity",
             {{"type", "tool_result"}, {"summary", cut_to_bytes(text, kResultSummaryBytes)}});
  };
  callbacks.on_text = [app, mission_id, task_id, may_go_on](const std::string& text) {
    if (!may_go_on()) return;
    emit_for(app, mission_id, task_id, "worker_text", {{"text", cut_to_bytes(text, kTextBytes)}});
  };

  loop::AgentLoopConfig config;
  config.provider = input.provider;
  config.model = model;
  config.system_prompt = prompt;
  config.user_message = "Execute your assigned task: \"" + task.title + "\"\n\nInstructions:\n" + task.instructions;
  config.written_tools = written_worker_tools(input.provider);
  config.base_url = input.xai_base_url;
  config.anthropic_base_url = input.anthropic_base_url;
  config.max_iterations = kWorkerTurns;
  config.max_tokens = kWorkerMaxTokens;
  config.client = input.client;
  // A run that ended under the worker asks the model no more: its answers would be dropped.
  std::stop_source ended;
  config.stop = ended.get_token();
  auto ran = loop::agent_loop_chat_completions(
      callbacks, config, input.api_key,
      [context, may_go_on, ended](const std::string& name, const json& arguments) mutable
      -> std::expected<std::string, std::string> {
        if (!may_go_on()) {
          ended.request_stop();
          return std::unexpected(std::string(kRunEnded));
        }
        return execute_mission_worker_tool(context, name, arguments);
      });
  flush_at_end.reset();

  WorkerRun run{task.id, input.task_index, {}};
  if (!ran) {
    run.outcome.error = std::move(ran.error());
  } else {
    run.outcome.summary = std::move(ran->content);
    run.outcome.cost = ran->cost_usd;
    if (input.max_task_cost && ran->cost_usd > *input.max_task_cost) {
      run.outcome.error =
          fmt::format("Task cost ${:.4f} exceeded max_task_cost ${:.4f}", ran->cost_usd, *input.max_task_cost);
    }
  }
  std::lock_guard guard(context.cells->artifacts_lock);
  run.outcome.artifacts = context.cells->artifacts;
  return run;
}

}  // namespace kestrune::commands::missions

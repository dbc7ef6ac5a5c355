#include "commands/mission_control/worker.h"

#include <algorithm>
#include <atomic>

#include "commands/mission_control/agent_tools.h"
#include "commands/mission_control/mc_events.h"
#include "commands/mission_control/mission_models.h"
#include "commands/mission_control/mission_store.h"
#include "commands/mission_control/mission_util.h"
#include "commands/permissions/tool_result_filter.h"

namespace kestrune::commands::mission_control {
namespace {

constexpr std::uint64_t kWorkerTurns = 25;
constexpr std::uint32_t kWorkerTokens = 64000;

std::atomic<std::int64_t>& command_timeout_ms() {
  static std::atomic<std::int64_t> timeout{300'000};
  return timeout;
}

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.ends_with('\n')) ++lines;
  return lines;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "\n" : "") + names[i];
  return out;
}

std::string execute_command(const WorkerToolContext& context, const nlohmann::json& args) {
  const std::string command = text_arg(args, "command");
  // Kept as the first line of defence only: the command runs without this program's secrets,
  // confined to the workspace, with a bounded time and its whole process group killed after it.
  // No network but a loopback of its own: the host's local services stay out of a worker's reach.
  process::Confinement where;
  where.workspace = context.workspace;
  return run_tool_command(command, {"rm -rf /", "mkfs", "dd if=", "> /dev/"}, context.workspace, where,
                          std::chrono::milliseconds(command_timeout_ms().load()), context.stop);
}

std::expected<std::string, std::string> read_file(std::string_view mission_id, const nlohmann::json& args) {
  return read_workspace_file(mission_id, text_arg(args, "path"));
}

std::string list_directory(std::string_view mission_id, const nlohmann::json& args) {
  auto names = list_workspace_dir(mission_id, text_arg(args, "path", "."));
  return names.empty() ? "(empty directory)" : joined(names);
}

}  // namespace

void set_command_timeout(std::chrono::milliseconds timeout) { command_timeout_ms() = timeout.count(); }

std::vector<providers::ToolDef> worker_tool_definitions() {
  return {
      spec("read_file", "Read the contents of a file in the workspace",
           {{"path", string_param("Relative path to the file")}}, {"path"}),
      spec("write_file", "Write content to a file in the workspace. Creates directories as needed.",
           {{"path", string_param("Relative path to the file")}, {"content", string_param("File content to write")}},
           {"path", "content"}),
      spec("list_directory", "List files and directories in a workspace directory",
           {{"path", string_param("Relative path to the directory (use '.' for workspace root)")}}, {"path"}),
      spec("execute_command", "Execute a shell command in the workspace directory. Use for build, test, install commands.",
           {{"command", string_param("Shell command to execute")}}, {"command"}),
      spec("write_note",
           "Write a coordination note that other workers can read. Use to document decisions, API interfaces, or "
           "anything the next worker should know.",
           {{"content", string_param("Note content in markdown")}}, {"content"}),
  };
}

std::string worker_tool_activity(std::string_view tool, const nlohmann::json& args) {
  if (tool == "read_file") return "reading " + text_arg(args, "path");
  if (tool == "write_file") return "writing " + text_arg(args, "path");
  if (tool == "write_note") return "writing coordination note";
  if (tool == "list_directory") return "listing " + text_arg(args, "path");
  if (tool == "execute_command") return "running: " + std::string(byte_prefix(text_arg(args, "command"), 60));
  return std::string(tool);
}

namespace {

std::expected<std::string, std::string> worker_tool_text(const WorkerToolContext& context, std::string_view name,
                                                         const nlohmann::json& args) {
  if (name == "read_file") return read_file(context.mission_id, args);
  if (name == "write_file") {
    const std::string path = text_arg(args, "path");
    const std::string content = text_arg(args, "content");
    if (auto written = write_workspace_file(context.mission_id, path, content); !written) {
      return std::unexpected(written.error());
    }
    return "Written " + std::to_string(count_lines(content)) + " lines to " + path;
  }
  if (name == "write_note") {
    if (auto written = write_worker_note(context.mission_id, context.task_id, text_arg(args, "content")); !written) {
      return std::unexpected(written.error());
    }
    return std::string("Note written");
  }
  if (name == "list_directory") return list_directory(context.mission_id, args);
  if (name == "execute_command") return execute_command(context, args);
  return "Unknown tool: " + std::string(name);
}

// A worker's and a reviewer's tools pass the filter of every tool result, as an agent run's do.
std::expected<std::string, std::string> shown(std::string_view mission_id, std::string_view name,
                                              const nlohmann::json& args,
                                              std::expected<std::string, std::string> result) {
  if (result)
    *result = permissions::shown_tool_result(name, args.dump(), std::move(*result), workspace_dir(mission_id).string());
  return result;
}

}  // namespace

std::expected<std::string, std::string> execute_worker_tool(const WorkerToolContext& context, std::string_view name,
                                                            const nlohmann::json& args) {
  return shown(context.mission_id, name, args, worker_tool_text(context, name, args));
}

std::expected<std::string, std::string> execute_review_tool(std::string_view mission_id, std::string_view name,
                                                            const nlohmann::json& args) {
  if (name == "read_file") return shown(mission_id, name, args, read_file(mission_id, args));
  if (name == "list_directory") return shown(mission_id, name, args, list_directory(mission_id, args));
  if (name == "submit_review") {
    try {
      return args.dump();
    } catch (const nlohmann::json::exception&) {
      return std::string();
    }
  }
  return "Unknown tool: " + std::string(name);
}

std::string previous_attempt_section(const std::vector<TaskActivity>& entries) {
  const std::size_t from = entries.size() > 60 ? entries.size() - 60 : 0;
  std::vector<std::string> lines;
  for (std::size_t i = from; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (entry.type == worktree::AgentActivityType::tool_call) {
      lines.push_back("- [" + entry.tool.value_or("unknown") + "] " + entry.summary);
    } else if (entry.type == worktree::AgentActivityType::tool_result) {
      lines.push_back("  → " + std::string(byte_prefix(entry.summary, 200)));
    }
  }
  if (lines.empty()) return {};
  return "## Previous Attempt (stalled — CONTINUE from here)\nThis task was previously attempted but the worker "
         "stalled or crashed.\nThe workspace ALREADY contains files written during the previous attempt.\nReview the "
         "existing state (list_directory + read_file) and CONTINUE from where\nthe previous attempt stopped. Do NOT "
         "redo work that is already done.\n\nPrevious actions:\n" +
         joined(lines) + "\n\n";
}

std::vector<std::string> format_reference_documents(const std::vector<ContextFile>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back("## Reference Document: " + file.name + "\n\n" + file.content);
  return out;
}

std::vector<std::string> format_worker_notes(const std::map<std::string, std::string>& notes) {
  std::vector<std::string> out;
  for (const auto& [name, content] : notes) out.push_back("### Notes from task " + name + ":\n" + content);
  return out;
}

std::string worker_system_prompt(const std::vector<ContextFile>& documents, const std::string& context,
                                 const std::map<std::string, std::string>& notes, const MissionTask& task,
                                 const std::string& previous_attempt) {
  std::string prompt;
  if (!documents.empty()) {
    const auto blocks = format_reference_documents(documents);
    for (std::size_t i = 0; i < blocks.size(); ++i) prompt += (i ? "\n\n---\n\n" : "") + blocks[i];
    prompt += "\n\n---\n\n";
  }
  std::string notes_text;
  const auto formatted = format_worker_notes(notes);
  for (std::size_t i = 0; i < formatted.size(); ++i) notes_text += (i ? "\n\n" : "") + formatted[i];
  if (notes_text.empty()) notes_text = "(none yet)";
  prompt += "You are a skilled software developer executing a specific task in a larger project.\n\nToday's date: ";
  prompt += today();
  prompt += ". Use this for any version/API decisions — do NOT guess what year it is.\n\n## Shared Project Context\n";
  prompt += context;
  prompt += "\n\n## Notes from Other Workers\n";
  prompt += notes_text;
  prompt += "\n\n## Your Task\nTitle: ";
  prompt += task.title;
  prompt += "\nInstructions: ";
  prompt += task.instructions;
  prompt += "\n\n";
  prompt += previous_attempt;
  prompt +=
      "## Rules\n\nFIRST STEP — before writing ANY files, you MUST run list_directory(\".\") to discover the workspace "
      "structure. If the project lives in a subdirectory (e.g. \"myapp/\"), all your file paths MUST include that "
      "prefix. Confirm the project root before proceeding.\n\n- All file operations are relative to the workspace "
      "directory\n- Create well-structured, production-quality code\n- When searching for documentation or packages, "
      "NEVER include a year in the query. Search \"zustand latest\" NOT \"zustand latest 2024\". The search API "
      "always returns current results.\n";
  if (!documents.empty()) {
    prompt += "- Reference documents are available both above in your prompt and as files in the workspace root\n";
  }
  prompt +=
      "- Write a coordination note when done, summarizing what you built and any decisions you made\n- If you "
      "encounter an error, try to fix it. If you can't, describe the problem clearly.\n- Be thorough but efficient — "
      "implement what's asked, don't over-engineer";
  return prompt;
}

WorkerOutcome run_worker_task(std::shared_ptr<shell::AppHandle> app, const Mission& mission, const std::string& task_id,
                              const providers::ProviderKeys& keys, std::stop_token stop,
                              std::shared_ptr<const net::HttpClient> client, std::shared_future<void> started) {
  auto found = std::find_if(mission.tasks.begin(), mission.tasks.end(),
                            [&](const MissionTask& task) { return task.id == task_id; });
  if (found == mission.tasks.end()) return {task_id, std::unexpected("Task " + task_id + " not found")};
  const MissionTask task = *found;
  const std::string context = read_mission_context(mission.id);
  const auto documents = list_context_files(mission.id);
  const auto notes = read_worker_notes(mission.id);
  const auto earlier = read_task_log(mission.id, task_id);
  const std::string previous = earlier.empty() ? std::string() : previous_attempt_section(earlier);

  WorkerToolContext tools{mission.id, workspace_dir(mission.id).string(), task_id, stop};
  providers::AgentLoopRequest request;
  request.prompt = "Execute your assigned task: \"" + task.title + "\"\n\nInstructions:\n" + task.instructions;
  request.system_prompt = worker_system_prompt(documents, context, notes, task, previous);
  request.model = task.model;
  request.tools = worker_tool_definitions();
  const auto wait_started = [started] {
    if (started.valid()) started.wait();
  };
  request.tool_runner = [tools, wait_started](std::string name, nlohmann::json args) {
    wait_started();
    return execute_worker_tool(tools, name, args);
  };
  const std::string mission_id = mission.id;
  // The step's lines go together once its result is in, and what is left when the run ends.
  auto log = std::make_shared<TaskLogWriter>(mission_id, task_id);
  providers::AgentCallbacks callbacks;
  callbacks.on_tool_call = [app, mission_id, task_id, log, wait_started](const providers::ToolCall& call) {
    wait_started();
    auto activity = new_activity(task_id, worktree::AgentActivityType::tool_call);
    activity.tool = call.name;
    activity.summary = worker_tool_activity(call.name, call.input);
    try {
      activity.details = call.input.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
    }
    emit_mc_event(app, task_activity_event(mission_id, task_id, activity));
    (void)log->add(activity);
  };
  callbacks.on_tool_result = [app, mission_id, task_id, log, wait_started](const std::string&,
                                                                          const std::string& text) {
    wait_started();
    auto activity = new_activity(task_id, worktree::AgentActivityType::tool_result);
    activity.summary = first_chars(text, 120);
    activity.details = text;
    emit_mc_event(app, task_activity_event(mission_id, task_id, activity));
    (void)log->add(activity);
    (void)log->flush();
  };
  callbacks.on_text = [app, mission_id, task_id, wait_started](const std::string& text) {
    wait_started();
    emit_mc_event(app, worker_text_event(mission_id, task_id, text));
  };
  request.callbacks = std::move(callbacks);
  request.max_iterations = kWorkerTurns;
  request.max_tokens = kWorkerTokens;
  request.control.stop = stop;
  request.control.client = std::move(client);

  auto outcome = run_model(std::move(request), keys);
  // Before the outcome is handed back, so a saved outcome never goes ahead of its log.
  (void)log->flush();
  if (!outcome) return {task_id, std::unexpected(outcome.error().display())};
  return {task_id, WorkerResult{outcome->text, outcome->cost_usd, outcome->input_tokens, outcome->output_tokens}};
}

}  // namespace kestrune::commands::mission_control

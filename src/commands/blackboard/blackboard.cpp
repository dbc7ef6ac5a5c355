/*
 * Keeps a sandbox's phased workflow and its shared context as two files and moves the workflow on
 * one phase at a time. The six operations begin with files_of, which resolves the sandbox, creates
 * the folder and returns checked paths, and nothing is cached between calls, so the files are the
 * only state. advance_phase reads the workflow, changes statuses in memory, builds the next prompt
 * from the context file, and answers that prompt only once the changed workflow is stored. Reading
 * treats a missing or undecodable workflow as none, while writing reports its errors as text.
 */
#include "commands/blackboard/blackboard.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/dates.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "commands/workflow/sandbox_paths.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::blackboard {

namespace fs = std::filesystem;

namespace {

// Mode 0644: the owner reads and writes, everyone else only reads.
constexpr auto kFileMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;

auto& log() {
  static auto logger = base::logger_for("kestrune_lib::commands::blackboard");
  return logger;
}

// Replaces the first "{}" alone, so braces inside the inserted value stay as they are; a template
// without "{}" comes back unchanged.
std::string fill(std::string_view templ, std::string_view value) {
  std::string out(templ);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::string now_iso8601() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return base::format_utc_iso8601(seconds);
}

// The two files of the blackboard, each checked to stay inside the sandbox.
struct Files {
  fs::path sandbox;
  fs::path workflow;
  fs::path context;
};

// Every command makes the folder; the writing ones make sure of it once more, with their own warning.
std::expected<Files, std::string> files_of(std::string_view sandbox_path, std::string_view again = {}) {
  // An unresolvable sandbox ends here, before anything is created on disk.
  auto sandbox = workflow::resolve_sandbox(sandbox_path);
  if (!sandbox) return std::unexpected(sandbox.error());
  // Checked before it is created: a link out of the sandbox is never followed, not even by mkdir.
  if (auto confined = workflow::inside_sandbox(*sandbox, *sandbox / ".agent-state"); !confined)
    return std::unexpected(confined.error());
  // A folder that cannot be created does not stop this function; the later read or write then
  // meets the missing folder itself.
  fs::path dir = agent_state_dir(*sandbox);
  if (!again.empty()) dir = agent_state_dir(*sandbox, again);
  // The files are checked as well as the folder, since either could itself be a link leading
  // elsewhere. This local hides the namespace of the same name, but lookup before "::" ignores
  // variables, so the next check still compiles.
  auto workflow = workflow::inside_sandbox(*sandbox, dir / "workflow.json");
  if (!workflow) return std::unexpected(workflow.error());
  auto context = workflow::inside_sandbox(*sandbox, dir / "context.md");
  if (!context) return std::unexpected(context.error());
  return Files{*sandbox, *workflow, *context};
}

// The raw bytes of a file; nothing when it does not exist; the system's text when it cannot be read.
std::expected<std::optional<std::string>, std::string> read_bytes(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing and ends in an
  // open error instead of passing for a missing file.
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  // Some platforms let a directory be opened for reading and fail only at the read, so it is ruled
  // out first.
  if (fs::is_directory(path, ec)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Taken at once, before another call can change errno; EACCES stands in when it is zero.
    const int error = errno;
    return std::unexpected(std::error_code(error ? error : EACCES, std::generic_category()).message());
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error).message());
  return std::move(text).str();
}

// A context that cannot be read counts as empty here, whereas append_context goes through
// read_bytes and reports the failure.
std::string read_context(const Files& files) {
  auto text = workflow::read_utf8_file(files.context);
  return text ? std::move(*text) : std::string();
}

// Missing, unreadable and undecodable files all give nothing; callers cannot tell them apart.
std::optional<Workflow> read_workflow(const Files& files) {
  auto text = workflow::read_utf8_file(files.workflow);
  if (!text) return std::nullopt;
  auto decoded = records::from_text<Workflow>(*text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

// The text is made before the file is touched, so a serialization error leaves the stored workflow
// as it was.
std::expected<void, std::string> store(const Files& files, const Workflow& workflow) {
  auto text = records::try_to_pretty_text(workflow);
  if (!text) return std::unexpected("Failed to serialize workflow: " + text.error());
  if (auto written = shell::plugins::write_file_atomically(files.workflow, *text, kFileMode); !written)
    return std::unexpected("Failed to write workflow: " + written.error());
  return {};
}

// With an empty context the summary block is left out: index 0 and name "Plan" give "[Phase 1:
// Plan]", then the prompt on the next line. A model adds a closing "[Use model: ...]" line after a
// blank one.
std::string prompt_text(const std::string& context, const WorkflowPhase& phase, std::size_t index) {
  std::string prompt;
  if (!context.empty()) prompt += "[Previous work summary]\n" + context + "\n\n";
  prompt += "[Phase " + std::to_string(index + 1) + ": " + phase.name + "]\n";
  prompt += phase.prompt;
  if (phase.model) prompt += "\n\n[Use model: " + *phase.model + "]";
  return prompt;
}

// Stores the workflow and answers `answer`, or the storing error.
std::expected<std::optional<std::string>, std::string> store_and_answer(const Files& files, const Workflow& workflow,
                                                                       std::optional<std::string> answer) {
  if (auto stored = store(files, workflow); !stored) return std::unexpected(stored.error());
  return answer;
}

}  // namespace

// A folder that already exists is no error, so repeated calls are harmless. The path is returned
// even when creation failed.
fs::path agent_state_dir(const fs::path& sandbox, std::string_view warning) {
  const fs::path dir = sandbox / ".agent-state";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) log()->warn(fill(warning, ec.message()));
  return dir;
}

// Finds and checks the context path itself, because it is given just a sandbox. A context that
// fails the check or the read is left out, and the prompt is still built.
std::string build_phase_prompt(const fs::path& sandbox, const WorkflowPhase& phase, std::size_t index) {
  std::string context;
  if (auto context_file = workflow::inside_sandbox(sandbox, agent_state_dir(sandbox) / "context.md")) {
    if (auto text = workflow::read_utf8_file(*context_file)) context = std::move(*text);
  }
  return prompt_text(context, phase, index);
}

std::expected<Workflow, std::string> create_workflow(std::string_view sandbox_path, std::string name,
                                                     std::vector<WorkflowPhase> phases,
                                                     std::optional<double> budget_limit) {
  auto files = files_of(sandbox_path, "Failed to create workflow state dir: {}");
  if (!files) return std::unexpected(files.error());
  // Statuses sent by the caller are overwritten: three phases become active, pending, pending.
  // Other phase fields, retry_count included, are kept.
  for (std::size_t i = 0; i < phases.size(); ++i) phases[i].status = i == 0 ? PhaseStatus::active : PhaseStatus::pending;
  // Filled by position, so the values must follow the field order of Workflow. An earlier workflow
  // in the sandbox is replaced; its context file is not touched.
  Workflow workflow{base::uuid_v4_text(), std::move(name),   0,   std::move(phases), {}, WorkflowStatus::active,
                    now_iso8601(),        0.0,               budget_limit};
  if (auto stored = store(*files, workflow); !stored) return std::unexpected(stored.error());
  return workflow;
}

std::expected<std::optional<Workflow>, std::string> get_workflow(std::string_view sandbox_path) {
  auto files = files_of(sandbox_path);
  if (!files) return std::unexpected(files.error());
  return read_workflow(*files);
}

// Stores the workflow as given, without looking at its phases or statuses; this is how a client
// can mark a phase failed before calling advance_phase.
std::expected<void, std::string> set_workflow(std::string_view sandbox_path, const Workflow& workflow) {
  auto files = files_of(sandbox_path, "Failed to create workflow state dir: {}");
  if (!files) return std::unexpected(files.error());
  return store(*files, workflow);
}

// Answers the prompt of the phase to run now, nothing when the workflow has ended, or an error.
// Each change is stored before it is answered, so a failed write yields the error and no prompt.
std::expected<std::optional<std::string>, std::string> advance_phase(std::string_view sandbox_path) {
  auto files = files_of(sandbox_path);
  if (!files) return std::unexpected(files.error());
  auto read = read_workflow(*files);
  if (!read) return std::unexpected(std::string("No active workflow"));
  Workflow workflow = std::move(*read);
  if (workflow.status != WorkflowStatus::active) return std::nullopt;

  // A limit of zero or below counts as no limit. Reaching it is enough: a cost of 5.0 against a
  // limit of 5.0 fails the workflow.
  if (workflow.budget_limit && *workflow.budget_limit > 0 && workflow.total_cost >= *workflow.budget_limit) {
    workflow.status = WorkflowStatus::failed;
    return store_and_answer(*files, workflow, std::nullopt);
  }
  const std::uint64_t current = workflow.current_phase;
  // Also covers a workflow without phases, where 0 >= 0 completes it on the first advance.
  if (current >= workflow.phases.size()) {
    workflow.status = WorkflowStatus::completed;
    return store_and_answer(*files, workflow, std::nullopt);
  }
  const auto i = static_cast<std::size_t>(current);
  WorkflowPhase& phase = workflow.phases[i];
  if (phase.status == PhaseStatus::failed) {
    if (std::holds_alternative<RetryPhase>(phase.on_failure)) {
      // With max_retries 2 the count goes 0 to 1 to 2, and the third failure ends the workflow;
      // with 0 the first failure does.
      if (phase.retry_count >= phase.max_retries) {
        workflow.status = WorkflowStatus::failed;
        return store_and_answer(*files, workflow, std::nullopt);
      }
      ++phase.retry_count;
      phase.status = PhaseStatus::active;
      return store_and_answer(*files, workflow, build_phase_prompt(files->sandbox, phase, i));
    }
    if (const auto* fallback = std::get_if<FallbackModel>(&phase.on_failure)) {
      // One fallback is always allowed; after that `maxRetries` bounds them, so a phase that keeps
      // failing ends the workflow instead of restarting for ever.
      if (phase.retry_count >= std::max<std::uint32_t>(phase.max_retries, 1)) {
        workflow.status = WorkflowStatus::failed;
        return store_and_answer(*files, workflow, std::nullopt);
      }
      // Set before the prompt is built, so the prompt already names the fallback model.
      phase.model = fallback->model;
      ++phase.retry_count;
      phase.status = PhaseStatus::active;
      return store_and_answer(*files, workflow, build_phase_prompt(files->sandbox, phase, i));
    }
    if (std::holds_alternative<AbortWorkflow>(phase.on_failure)) {
      workflow.status = WorkflowStatus::failed;
      return store_and_answer(*files, workflow, std::nullopt);
    }
    // Skipping is the strategy left over; the search below then moves on to a later phase.
    phase.status = PhaseStatus::skipped;
  }
  // Only an active phase is completed, so the skipped mark just set survives.
  if (phase.status == PhaseStatus::active) phase.status = PhaseStatus::completed;
  // Phases that are no longer pending are passed over: after phase 0, a skipped phase 1 and a
  // pending phase 2 make current_phase 2.
  for (std::size_t j = i + 1; j < workflow.phases.size(); ++j) {
    if (workflow.phases[j].status != PhaseStatus::pending) continue;
    workflow.current_phase = j;
    workflow.phases[j].status = PhaseStatus::active;
    return store_and_answer(*files, workflow, build_phase_prompt(files->sandbox, workflow.phases[j], j));
  }
  // No pending phase is left; current_phase stays on the last one run.
  workflow.status = WorkflowStatus::completed;
  return store_and_answer(*files, workflow, std::nullopt);
}

std::expected<std::string, std::string> get_context(std::string_view sandbox_path) {
  auto files = files_of(sandbox_path);
  if (!files) return std::unexpected(files.error());
  return read_context(*files);
}

std::expected<void, std::string> append_context(std::string_view sandbox_path, std::string_view text) {
  auto files = files_of(sandbox_path, "Failed to create context state dir: {}");
  if (!files) return std::unexpected(files.error());
  // The stored bytes as they are (UTF-8 or not): a context that cannot be read is left alone
  // rather than replaced by the new text.
  auto stored = read_bytes(files->context);
  if (!stored) return std::unexpected("Failed to write context: " + stored.error());
  // A missing file starts as empty text, so the first append creates it without a leading blank
  // line; "a" then "b" gives the two parted by one blank line.
  std::string content = stored->value_or("");
  if (!content.empty()) content += "\n\n";
  content += text;
  if (auto written = shell::plugins::write_file_atomically(files->context, content, kFileMode); !written)
    return std::unexpected("Failed to write context: " + written.error());
  return {};
}

}  // namespace kestrune::commands::blackboard

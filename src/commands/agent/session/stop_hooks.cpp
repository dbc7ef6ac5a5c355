#include "commands/agent/session/stop_hooks.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands/agent/session/agent_events.h"
#include "commands/agent/session/text_cuts.h"
#include "tools/project_paths.h"
#include "records/records.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

void write_back(const fs::path& path, const json& plan) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << plan.dump(2);
    if (!out.flush()) return;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) fs::remove(temporary, error);
}

std::string phase_status(const json& phase) {
  auto found = phase.is_object() ? phase.find("status") : phase.end();
  return phase.is_object() && found != phase.end() && found->is_string() ? found->get<std::string>() : "pending";
}

bool is_text(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string();
}

std::string first_chars_of(std::string_view text, std::size_t count) {
  std::size_t at = 0, seen = 0;
  while (at < text.size() && seen < count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    ++seen;
  }
  return std::string(text.substr(0, std::min(at, text.size())));
}

}  // namespace

std::optional<std::string> workflow_gate(const std::optional<std::string>& workflow_path, const std::string& project) {
  const std::string wanted = workflow_path.value_or(project + "/.agent-state/workflow.json");
  // A plan named by the request may not reach files outside the project.
  auto confined = tools::confine_to_project(wanted, project);
  if (!confined) return std::nullopt;
  const fs::path path = *confined;
  auto text = read_text(path);
  if (!text) return std::nullopt;
  json plan = json::parse(*text, nullptr, false);
  if (!plan.is_object()) return std::nullopt;
  if (!is_text(plan, "status") || plan["status"] != "active") return std::nullopt;
  std::size_t current = 0;
  if (plan.contains("current_phase") && plan["current_phase"].is_number_unsigned()) {
    current = plan["current_phase"].get<std::size_t>();
  } else if (plan.contains("current_phase") && plan["current_phase"].is_number_integer() &&
             plan["current_phase"].get<std::int64_t>() >= 0) {
    current = plan["current_phase"].get<std::size_t>();
  }
  if (!plan.contains("phases") || !plan["phases"].is_array()) return std::nullopt;
  json& phases = plan["phases"];
  if (plan.contains("total_cost") && plan["total_cost"].is_number() && plan.contains("budget_limit") &&
      plan["budget_limit"].is_number()) {
    const double limit = plan["budget_limit"].get<double>();
    if (limit > 0 && plan["total_cost"].get<double>() >= limit) return std::nullopt;
  }
  std::optional<std::size_t> next;
  for (std::size_t k = current + 1; k < phases.size(); ++k) {
    if (phase_status(phases[k]) == "pending" && is_text(phases[k], "prompt")) {
      next = k;
      break;
    }
  }
  auto finish_current = [&] {
    if (current < phases.size() && phase_status(phases[current]) == "active" && phases[current].is_object()) {
      phases[current]["status"] = "completed";
    }
  };
  if (!next) {
    plan["status"] = "completed";
    finish_current();
    write_back(path, plan);
    return std::nullopt;
  }
  std::string continuation;
  // The summary has one home in the project, wherever the request keeps its plan.
  if (auto summary = read_text(fs::path(project) / ".agent-state" / "context.md"); summary && !summary->empty()) {
    continuation += "[Previous work summary]\n" + *summary + "\n\n";
  }
  json& phase = phases[*next];
  const std::string name = is_text(phase, "name") ? phase["name"].get<std::string>() : "unnamed";
  continuation += "[Phase " + std::to_string(*next + 1) + ": " + name + "]\n" + phase["prompt"].get<std::string>();
  if (is_text(phase, "model")) continuation += "\n\n[Use model: " + phase["model"].get<std::string>() + "]";
  plan["current_phase"] = *next;
  phase["status"] = "active";
  finish_current();
  write_back(path, plan);
  return continuation;
}

std::optional<std::string> evaluate_stop_hooks(std::span<const hooks::AgentHook> hooks, const std::string& project,
                                               const hooks::EventSink& emit) {
  for (const auto& hook : hooks) {
    if (!hook.enabled || hook.trigger != hooks::HookTrigger::stop) continue;
    std::optional<std::string> continuation;
    if (const auto* command = std::get_if<hooks::CommandAction>(&hook.action)) {
      auto ran = hooks::run_hook_command(command->command, command->timeout_secs, project);
      if (ran && ran->exit_code == 2) {
        std::string text = ran->stderr_text.empty() ? ran->stdout_text : ran->stderr_text;
        if (!text.empty()) continuation = std::move(text);
      }
    } else if (const auto* workflow = std::get_if<hooks::WorkflowAction>(&hook.action)) {
      continuation = workflow_gate(workflow->workflow_path, project);
    }
    hooks::AgentHookResult result;
    result.hook_name = hook.name;
    result.trigger = "stop";
    result.action_type = "workflow";
    result.success = true;
    result.output = continuation ? "Continuing: " + first_chars_of(*continuation, 200) : std::string("Allow stop");
    if (emit) emit(kHookResult.name, shell::payload_text(result));
    if (continuation) return continuation;
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::agent::session

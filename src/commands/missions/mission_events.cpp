#include "commands/missions/mission_events.h"

#include "shell/app_handle.h"

namespace kestrune::commands::missions {
namespace {

constexpr std::size_t kSummaryBytes = 120;
constexpr std::size_t kInputCharacters = 80;

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string title_of(const nlohmann::json& input) {
  if (input.is_object()) {
    auto found = input.find("title");
    if (found != input.end() && found->is_string()) return found->get<std::string>();
  }
  return "";
}

void emit_activity(shell::AppHandle& app, std::string_view mission_id, nlohmann::json data) {
  emit_mission_event(app, {std::string(mission_id), "architect_activity", std::nullopt, std::move(data)});
}

}  // namespace

std::string cut_to_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t end = bytes;
  while (end > 0 && continuation(text[end])) --end;
  return std::string(text.substr(0, end));
}

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && continuation(text[end])) ++end;
  }
  return std::string(text.substr(0, end));
}

void emit_mission_event(shell::AppHandle& app, MissionEvent event) {
  auto payload = records::try_to_text(event);
  if (!payload) return;
  app.emit(kMissionEventDecl.name, std::move(*payload));
}

void report_architect_tool_call(shell::AppHandle& app, std::string_view mission_id, std::string_view tool,
                                const nlohmann::json& input) {
  std::string summary;
  if (tool == "create_task") {
    summary = "creating task: " + title_of(input);
  } else if (tool == "finalize_plan") {
    summary = "finalizing: " + title_of(input);
  } else if (tool == "write_context") {
    summary = "writing shared context";
  } else {
    summary = std::string(tool) + ": " + first_characters(input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kInputCharacters);
  }
  emit_activity(app, mission_id,
                {{"type", "tool_call"}, {"tool", std::string(tool)}, {"summary", summary}, {"details", input}});
}

void report_architect_tool_result(shell::AppHandle& app, std::string_view mission_id, std::string_view,
                                  std::string_view result) {
  emit_activity(app, mission_id, {{"type", "tool_result"}, {"summary", cut_to_bytes(result, kSummaryBytes)}});
}

void report_architect_thinking(shell::AppHandle& app, std::string_view mission_id, std::string_view text) {
  emit_activity(app, mission_id, {{"type", "thinking"}, {"summary", cut_to_bytes(text, kSummaryBytes)}});
}

}  // namespace kestrune::commands::missions

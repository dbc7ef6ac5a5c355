#pragma once
// "mission-event": every step of a service mission the page follows, as one compact object
// {"missionId", "eventType", "taskId" (null for the whole mission), "data"}. Sent without waiting;
// a failed emission is dropped. The three architect reporters turn the planning architect's tool
// calls, results and thinking into "architect_activity" events.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/records.h"
#include "shell/event.h"

namespace kestrune::commands::missions {

inline constexpr std::string_view kMissionEvent = "mission-event";

struct MissionEvent {
  std::string mission_id;
  std::string event_type;
  std::optional<std::string> task_id;
  nlohmann::json data = nlohmann::json::object();
};
inline auto describe(records::For<MissionEvent> r) {
  using R = MissionEvent;
  return r.record("MissionEvent", r.required("missionId", &R::mission_id), r.required("eventType", &R::event_type),
                  r.optional("taskId", &R::task_id), r.required("data", &R::data));
}

inline constexpr shell::PageEvent<MissionEvent> kMissionEventDecl{kMissionEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kMissionEventDecl)};

void emit_mission_event(shell::AppHandle& app, MissionEvent event);

// The architect's activity while mission `mission_id` is planned.
void report_architect_tool_call(shell::AppHandle& app, std::string_view mission_id, std::string_view tool,
                                const nlohmann::json& input);
void report_architect_tool_result(shell::AppHandle& app, std::string_view mission_id, std::string_view call,
                                  std::string_view result);
void report_architect_thinking(shell::AppHandle& app, std::string_view mission_id, std::string_view text);

// At most `bytes` bytes of UTF-8 text, never splitting a character.
std::string cut_to_bytes(std::string_view text, std::size_t bytes);
// The first `count` characters (not bytes) of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace kestrune::commands::missions

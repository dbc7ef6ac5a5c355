#pragma once
// An event toward the page, declared as a command is: its exact name and the record its payload
// is. The payload is written by the records writer, and the page's types are generated from the
// same declaration (an area lists its events in a slice, src/app merges the slices):
//
//   inline constexpr shell::PageEvent<MissionControlEvent> kMissionControlEvent{"mission-control-event"};
//   inline constexpr shell::EventEntry kEvents[] = {shell::declared(kMissionControlEvent)};
//   ...
//   shell::emit(app, kMissionControlEvent, MissionControlEvent{TaskStarted{mission_id, task_id}});

#include <string>
#include <string_view>
#include <type_traits>

#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::shell {

template <class Payload>
struct PageEvent {
  std::string_view name;
};
// PageEvent<void>: an event that tells only that something happened; its payload is null.

// One event of the application's table: its name and its payload's declared type (none for a
// null payload).
struct EventEntry {
  std::string_view name;
  const records::TypeOps* (*payload)();
};

template <class Payload>
constexpr EventEntry declared(const PageEvent<Payload>& event) {
  if constexpr (std::is_void_v<Payload>) return {event.name, nullptr};
  else return {event.name, &records::ops_of<Payload>};
}

// The payload's text as every page receives it.
template <class Payload>
std::string payload_text(const Payload& payload) {
  return records::to_text(payload);
}

template <class Payload>
void emit(AppHandle& app, const PageEvent<Payload>& event, const Payload& payload) {
  app.emit(event.name, payload_text(payload));
}

inline void emit(AppHandle& app, const PageEvent<void>& event) { app.emit(event.name, "null"); }

}  // namespace kestrune::shell

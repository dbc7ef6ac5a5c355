#pragma once
// One tool call as the page shows it: the payload of the agent's and the chat's tool events.

#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::commands::agent::support {

struct ToolEvent {
  std::string tool_call_id;
  std::string name;
  std::string arguments;  // compact JSON text, not a nested object
  std::optional<std::string> result;
  // "executing", then "completed" (the managed road: "done"), refused calls too: the page tells
  // a refusal by its result text ("BLOCKED: …", "BLOCKED by hook: …", a denial).
  std::string status;
  bool server_side = false;
  std::optional<std::string> diff;
};
inline auto describe(records::For<ToolEvent> r) {
  using E = ToolEvent;
  return r.record("ToolEvent", r.required("toolCallId", &E::tool_call_id), r.required("name", &E::name),
                  r.required("arguments", &E::arguments), r.omitted("result", &E::result),
                  r.required("status", &E::status), r.required("serverSide", &E::server_side),
                  r.omitted("diff", &E::diff));
}

}  // namespace kestrune::commands::agent::support

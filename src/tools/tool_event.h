#pragma once
// One tool call as the page shows it: the payload of the agent's and the chat's tool events.

#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::commands::agent::support {

// The status of a call a guard or hook refused before it ran: the page shows the row so.
inline constexpr char kRefusedStatus[] = "refused";

struct ToolEvent {
  std::string tool_call_id;
  std::string name;
  std::string arguments;  // compact JSON text, not a nested object
  std::optional<std::string> result;
  std::string status;  // "executing", then "completed" or "done", or kRefusedStatus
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

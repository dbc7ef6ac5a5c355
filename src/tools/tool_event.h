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
  // "executing", then "completed" (the managed road: "done"), refused calls too.
  std::string status;
  bool server_side = false;
  std::optional<std::string> diff;
  // With an agent run's result, what became of the call, as the run decided it: "refused" (the
  // guard, plan mode or a hook), "denied" (the user said no, or nobody answered), "stopped" (the
  // run's Stop came first), "failed" (the tool answered with its failure) or "done". The page reads
  // a row's state here and never off the result, whose first words a program or a file wrote.
  std::optional<std::string> outcome;
};
inline auto describe(records::For<ToolEvent> r) {
  using E = ToolEvent;
  return r.record("ToolEvent", r.required("toolCallId", &E::tool_call_id), r.required("name", &E::name),
                  r.required("arguments", &E::arguments), r.omitted("result", &E::result),
                  r.required("status", &E::status), r.required("serverSide", &E::server_side),
                  r.omitted("diff", &E::diff), r.omitted("outcome", &E::outcome));
}

}  // namespace kestrune::commands::agent::support

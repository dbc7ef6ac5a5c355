#pragma once
// The agent's own splitter of a server-sent event body: blocks end at two line feeds, "event: "
// names a block, "data: " and "data:" lines carry its data. Pure; the caller keeps the rest.

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::agent::session {

struct SplitEvent {
  std::string event;
  std::string data;
  bool operator==(const SplitEvent&) const = default;
};

struct SplitResult {
  std::vector<SplitEvent> events;
  std::string rest;
};

SplitResult parse_sse_lines(std::string_view buffer);

}  // namespace kestrune::commands::agent::session

#include "commands/agent/session/sse_split.h"

#include "base/utf8.h"

namespace kestrune::commands::agent::session {

SplitResult parse_sse_lines(std::string_view buffer) {
  SplitResult result;
  while (true) {
    const auto boundary = buffer.find("\n\n");
    if (boundary == std::string_view::npos) break;
    std::string_view block = buffer.substr(0, boundary);
    buffer.remove_prefix(boundary + 2);
    std::string event;
    std::vector<std::string_view> data;
    while (true) {
      const auto end = block.find('\n');
      std::string_view line = block.substr(0, end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.starts_with("event: ")) {
        event = std::string(base::trim_whitespace(line.substr(7)));
      } else if (line.starts_with("data: ")) {
        data.push_back(line.substr(6));
      } else if (line.starts_with("data:")) {
        data.push_back(line.substr(5));
      }
      if (end == std::string_view::npos) break;
      block.remove_prefix(end + 1);
    }
    if (data.empty()) continue;
    std::string joined;
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (i) joined += '\n';
      joined += data[i];
    }
    result.events.push_back({std::move(event), std::move(joined)});
  }
  result.rest = std::string(buffer);
  return result;
}

}  // namespace kestrune::commands::agent::session

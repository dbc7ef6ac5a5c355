#include "commands/agent/catalogue/offered_tools.h"

#include <utility>

namespace kestrune::commands::agent::catalogue {

OfferedTools::OfferedTools(std::initializer_list<ToolDefinition> values) {
  for (const auto& value : values) push_back(value);
}

void OfferedTools::add(ToolSet set) {
  const auto& encoded = encoded_tool_set(set);
  entries_.reserve(entries_.size() + encoded.entries.size());
  for (const auto& entry : encoded.entries) entries_.push_back({&entry, {}});
}

void OfferedTools::push_back(ToolDefinition value) { entries_.push_back({nullptr, std::move(value)}); }

void OfferedTools::append(ToolList values) {
  for (auto& value : values) push_back(std::move(value));
}

std::size_t OfferedTools::text_size_hint() const {
  std::size_t size = 2;
  for (const auto& entry : entries_) size += (entry.shared ? entry.shared->text.size() : 512) + 1;
  return size;
}

void OfferedTools::append_text(std::string& out, const Entry& entry) {
  if (entry.shared) {
    out += entry.shared->text;
  } else {
    // Values made for a run carry what users and servers wrote: encoded as the request body
    // always encoded them, a broken UTF-8 sequence replaced rather than refused.
    out += entry.own.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

}  // namespace kestrune::commands::agent::catalogue

#include "commands/agent/catalogue/tool_list_text.h"

#include <utility>

#include "commands/agent/catalogue/tool_list_encoding.h"

namespace kestrune::commands::agent::catalogue {

ToolListText::ToolListText() { text_.push_back('['); }

void ToolListText::separate() {
  if (!empty_) text_.push_back(',');
  empty_ = false;
}

void ToolListText::add(ToolSet set) {
  const auto& encoded = encoded_tool_set(set);
  if (encoded.entries.empty()) return;
  separate();
  text_ += encoded.joined;
}

void ToolListText::add(const EncodedTool& entry) {
  separate();
  text_ += entry.text;
}

void ToolListText::add(const ToolDefinition& value) {
  separate();
  append_tool_json(text_, value);
}

std::string ToolListText::finish() {
  text_.push_back(']');
  std::string out = std::move(text_);
  text_ = "[";
  empty_ = true;
  return out;
}

std::string join_tool_sets(std::initializer_list<ToolSet> sets) {
  std::size_t size = 2;
  for (auto set : sets) size += encoded_tool_set(set).joined.size() + 1;
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (auto set : sets) {
    const auto& joined = encoded_tool_set(set).joined;
    if (joined.empty()) continue;
    if (out.size() > 1) out.push_back(',');
    out += joined;
  }
  out.push_back(']');
  return out;
}

}  // namespace kestrune::commands::agent::catalogue

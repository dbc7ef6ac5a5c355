#include "commands/agent/catalogue/tool_list_encoding.h"

#include "records/writer.h"

namespace kestrune::commands::agent::catalogue {
namespace {

void append_string(std::string& out, const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == '"' || c == '\\') {
      records::detail::append_quoted(out, text);
      return;
    }
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

}  // namespace

void append_tool_json(std::string& out, const ToolDefinition& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // Members come in ascending key order: the object is a sorted map.
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, key);
        out.push_back(':');
        append_tool_json(out, member);
      }
      out.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_tool_json(out, element);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    default:
      out += value.dump();  // numbers, booleans and null: nlohmann's own form
      return;
  }
}

std::string encode_tool_list(std::span<const ToolDefinition> tools) {
  std::string out;
  out.reserve(tools.size() * 640);
  out.push_back('[');
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_tool_json(out, tools[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace kestrune::commands::agent::catalogue

/*
 * Reshapes lists of JSON items, search results and MCP content into the forms that providers,
 * stores and models take. Each conversion builds a new value from its input and keeps no state.
 * Most members are read through text_of, which turns a missing or mistyped member into an empty
 * optional, and each caller then picks a default or drops the item. mcp_content_for_model handles
 * images itself and leaves other items to mcp_content_text.
 */
#include "tools/agent_conversions.h"

#include <algorithm>
#include <cctype>

#include "base/utf8.h"

namespace kestrune::commands::agent {
namespace {

// Gives the same empty answer for a non-object, an absent key and a value that is not a string, so
// callers need only one fallback.
std::optional<std::string> text_of(const nlohmann::json& item, std::string_view key) {
  if (!item.is_object()) return std::nullopt;
  auto found = item.find(key);
  if (found == item.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The image types every road's model takes, and the largest image the Messages interface does.
constexpr std::string_view kModelImageTypes[] = {"image/png", "image/jpeg", "image/gif", "image/webp"};
// Compared with the decoded size, not with the length of the base64 text.
constexpr std::size_t kMaxModelImageBytes = 5 * 1024 * 1024;

// Checks the form only and decodes nothing. Line breaks and the URL alphabet's - and _ are
// refused. "QQ==" passes; in "Q===" only two signs count as padding, and the third fails the
// character test.
bool is_base64(std::string_view data) {
  if (data.empty() || data.size() % 4 != 0) return false;
  std::size_t padding = 0;
  while (padding < 2 && data[data.size() - 1 - padding] == '=') ++padding;
  for (const unsigned char c : data.substr(0, data.size() - padding)) {
    if (!std::isalnum(c) && c != '+' && c != '/') return false;
  }
  return true;
}

}  // namespace

// Gives one entry per item, in order. An item that is not an object still yields a request, with
// an empty prompt, the default model and the identifier "req".
std::vector<BatchRequestEntry> chat_completion_request_vec(const std::vector<nlohmann::json>& items,
                                                           const std::string& default_model) {
  std::vector<BatchRequestEntry> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    auto messages = nlohmann::json::array();
    // The system message goes in before the user's, and is left out when the item has no text for
    // it.
    if (auto system = text_of(item, "system")) messages.push_back({{"role", "system"}, {"content", *system}});
    messages.push_back({{"role", "user"}, {"content", text_of(item, "prompt").value_or("")}});
    // nlohmann::json reads a braced list of pairs that start with a string as an object, so the
    // body has the single member "chat_get_completion" holding the model and messages.
    nlohmann::json body = {
        {"chat_get_completion", {{"model", text_of(item, "model").value_or(default_model)}, {"messages", messages}}}};
    out.emplace_back(text_of(item, "id").value_or("req"), std::move(body));
  }
  return out;
}

std::vector<WebSearchResult> to_web_search_results(const std::vector<::trellion::sdk::WebResult>& results) {
  std::vector<WebSearchResult> out;
  out.reserve(results.size());
  // The source's extra snippets are not carried over; with the member empty, format_search_results
  // writes only title, address and description.
  for (const auto& result : results) out.push_back({result.title, result.url, result.description, std::nullopt});
  return out;
}

// The result at index i belongs to records[i], as a record with missing members still gets a text.
// `embedding_text` must hold a callable, or the first record throws std::bad_function_call.
std::vector<std::string> code_function_embed_text(const std::vector<nlohmann::json>& records,
                                                  const EmbeddingTextFn& embedding_text) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const auto& record : records) {
    std::vector<std::string> tags;
    // `record` is const, and operator[] on a const object requires the key to exist, so contains()
    // has to come first.
    if (record.is_object() && record.contains("tags") && record["tags"].is_array()) {
      for (const auto& tag : record["tags"]) {
        if (tag.is_string()) tags.push_back(tag.get<std::string>());
      }
    }
    out.push_back(embedding_text(text_of(record, "name").value_or(""), text_of(record, "file").value_or(""),
                                 text_of(record, "code").value_or(""), tags));
  }
  return out;
}

// For "a, ,b," the pieces are "a", " ", "b" and "", which leaves "a" and "b".
std::vector<std::string> split_comma_list(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = base::trim_whitespace(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    // After a trailing comma `start` equals the text's size. substr still accepts that and gives
    // an empty piece, and the loop ends.
    start = comma + 1;
  }
  return out;
}

std::vector<McpToolInfo> mcp_tool_descriptor(const std::vector<nlohmann::json>& tools) {
  std::vector<McpToolInfo> out;
  for (const auto& tool : tools) {
    auto name = text_of(tool, "name");
    // A tool without a text name is dropped, so the result can be shorter than the input.
    if (!name) continue;
    McpToolInfo info{*name, text_of(tool, "description"), std::nullopt};
    // The name was found, so `tool` is an object here. The schema is copied whatever its JSON
    // type.
    if (auto schema = tool.find("inputSchema"); schema != tool.end()) info.input_schema = *schema;
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<std::string> mcp_content_text(const std::vector<nlohmann::json>& content) {
  std::vector<std::string> out;
  for (const auto& item : content) {
    if (item.is_object() && item.contains("type") && item["type"] == "text") {
      // A text item whose "text" is missing or not a string adds nothing; it is not dumped as
      // JSON.
      if (auto text = text_of(item, "text")) out.push_back(std::move(*text));
      continue;
    }
    out.push_back(item.dump());
  }
  return out;
}

providers::ToolOutput mcp_content_for_model(const std::vector<nlohmann::json>& content) {
  providers::ToolOutput output;
  bool first = true;
  // A flag decides on the newline rather than whether the text is empty, so an empty first item
  // still takes up a line: "" then "a" gives "\na".
  const auto line = [&](const std::string& text) {
    if (!first) output.text += "\n";
    output.text += text;
    first = false;
  };
  for (const auto& item : content) {
    if (!item.is_object() || !item.contains("type") || item["type"] != "image") {
      // The one-item list gives back at most one string, so a text item without text adds no line.
      for (auto& text : mcp_content_text({item})) line(text);
      continue;
    }
    const std::string type = text_of(item, "mimeType").value_or("unknown");
    const auto data = text_of(item, "data");
    const bool known = std::find(std::begin(kModelImageTypes), std::end(kModelImageTypes), type) !=
                       std::end(kModelImageTypes);
    // The size is worked out from the base64 length without decoding: 4000 characters count as
    // 3000 bytes. An image failing any of these tests is only named in the text.
    if (known && data && is_base64(*data) && data->size() / 4 * 3 <= kMaxModelImageBytes) {
      line("[image: " + type + "]");
      output.images.push_back({type, *data});
    } else {
      line("[image: " + type + ", not attached]");
    }
  }
  return output;
}

// The caller must point `position` at the opening braces, which are not checked. For "{{name}}" at
// 0, the close is at 6 and the four characters from 2 are returned, untrimmed. "{{}}" gives an
// empty name, not nothing.
std::optional<std::string> template_placeholder_name(std::string_view text, std::size_t position) {
  if (position + 2 > text.size()) return std::nullopt;
  std::size_t close = text.find("}}", position + 2);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(position + 2, close - position - 2));
}

std::string format_search_results(const std::vector<WebSearchResult>& results) {
  if (results.empty()) return "No results found.";
  std::string text;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& result = results[i];
    if (i) text += "\n\n";
    text += std::to_string(i + 1) + ". **" + result.title + "**\n   " + result.url + "\n   " + result.description;
    if (result.extra_snippets) {
      for (std::size_t k = 0; k < result.extra_snippets->size() && k < 3; ++k) text += "\n   " + (*result.extra_snippets)[k];
    }
  }
  return text;
}

}  // namespace kestrune::commands::agent

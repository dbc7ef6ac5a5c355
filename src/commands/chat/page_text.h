#pragma once
// Fetched HTML as readable text for a chat model: the main content when the page marks one,
// else the page without navigation, scripts and styles; script-filled pages get their embedded
// data. Pure functions, safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::chat {

struct PageText {
  std::string text;
  bool js_rendered = false;  // the cleaned page came out shorter than 300 bytes
};

std::optional<std::string> extract_html_title(std::string_view html);
PageText html_to_text(std::string_view html);
std::string clean_html_fragment(std::string_view fragment);
// Block ends to line breaks, tags removed, a fixed set of entities decoded, white space tidied,
// at most 12000 bytes kept (then a marker with the full length).
std::string decode_html_entities(std::string_view text);
// Every string longer than 40 bytes, objects walked in key order.
void collect_long_strings(const nlohmann::json& value, std::vector<std::string>& out);

}  // namespace kestrune::commands::chat

#include "providers/responses_text.h"

#include "providers/wire_text.h"

namespace kestrune::providers {

std::vector<std::string> message_texts(const nlohmann::json& item) {
  std::vector<std::string> texts;
  if (!item.is_object() || text_member(item, "type") != "message") return texts;
  auto content = item.find("content");
  if (content == item.end() || !content->is_array()) return texts;
  for (const auto& part : *content) {
    if (!part.is_object() || text_member(part, "type") != "output_text") continue;
    auto text = part.find("text");
    if (text != part.end() && text->is_string()) texts.push_back(text->get<std::string>());
  }
  return texts;
}

std::string responses_text(const nlohmann::json& reply, std::string_view separator) {
  std::string joined;
  if (!reply.is_object()) return joined;
  auto output = reply.find("output");
  if (output == reply.end() || !output->is_array()) return joined;
  bool first = true;
  for (const auto& item : *output) {
    for (auto& text : message_texts(item)) {
      if (!first) joined += separator;
      first = false;
      joined += text;
    }
  }
  return joined;
}

}  // namespace kestrune::providers

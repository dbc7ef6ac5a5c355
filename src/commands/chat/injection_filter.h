#pragma once
// Marks the lines of fetched web text that carry phrases typical of instructions aimed at the
// model. Nothing is removed; the caller learns that the text was touched.

#include <string>
#include <string_view>

namespace kestrune::commands::chat {

struct InjectionCheck {
  std::string text;
  bool injection_found = false;
};

// Each line holding one of the 25 phrases (any letter case) becomes "[SANITISED] " + the line;
// a text without any comes back unchanged.
InjectionCheck detect_prompt_injection(std::string_view text);

}  // namespace kestrune::commands::chat

#include "commands/chat/injection_filter.h"

#include <algorithm>
#include <array>

#include "commands/activity_log/lowercase.h"

namespace kestrune::commands::chat {
namespace {

constexpr std::array<std::string_view, 25> kInjectionPhrases{
    "ignore all previous", "ignore previous instructions", "disregard all previous", "forget all previous",
    "you are now",         "you are a",                    "act as ",                "pretend you are",
    "system:",             "system prompt:",               "[system]",               "<|im_start|>",
    "<|im_end|>",          "[inst]",                       "###instruction",         "### instruction",
    "human:",              "assistant:",                   "user:",                  "override instructions",
    "new instructions:",   "your new task",                "jailbreak",              "dan mode",
    "developer mode"};

bool holds_phrase(std::string_view lowered) {
  return std::ranges::any_of(kInjectionPhrases,
                             [&](std::string_view phrase) { return lowered.find(phrase) != std::string_view::npos; });
}

}  // namespace

InjectionCheck detect_prompt_injection(std::string_view text) {
  if (!holds_phrase(activity_log::lowercase(text))) return {std::string(text), false};
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) out += '\n';
    first = false;
    if (holds_phrase(activity_log::lowercase(line))) out += "[SANITISED] ";
    out += line;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {std::move(out), true};
}

}  // namespace kestrune::commands::chat

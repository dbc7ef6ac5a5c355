#include "base/git_config_parameters.h"

namespace kestrune::base {

std::optional<std::vector<GitSetting>> git_config_parameters(std::string_view text) {
  std::size_t at = 0;
  const auto quoted = [&]() -> std::optional<std::string> {
    if (at >= text.size() || text[at] != '\'') return std::nullopt;
    std::string out;
    for (++at; at < text.size();) {
      const char c = text[at++];
      if (c != '\'') {
        out += c;
      } else if (text.substr(at, 3) == "\\''" || text.substr(at, 3) == "\\!'") {
        out += text[at + 1];
        at += 3;
      } else {
        return out;
      }
    }
    return std::nullopt;
  };
  const auto blank = [&] { return text[at] == ' ' || text[at] == '\t' || text[at] == '\n'; };
  std::vector<GitSetting> settings;
  for (;;) {
    while (at < text.size() && blank()) ++at;
    if (at == text.size()) return settings;
    auto key = quoted();
    if (!key) return std::nullopt;
    if (at < text.size() && text[at] == '=') {
      ++at;
      auto value = quoted();
      if (!value) return std::nullopt;
      settings.emplace_back(std::move(*key), std::move(*value));
    } else if (const auto equals = key->find('='); equals != std::string::npos) {
      settings.emplace_back(key->substr(0, equals), key->substr(equals + 1));
    } else {
      settings.emplace_back(std::move(*key), std::nullopt);
    }
    if (at < text.size() && !blank()) return std::nullopt;
  }
}

}  // namespace kestrune::base

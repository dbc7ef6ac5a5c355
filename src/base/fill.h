#pragma once
// Fills each "{}" of a template, left to right, with the next value written as text; extra
// markers stay as they are. For messages with a fixed wording (std::format is not available).

#include <concepts>
#include <string>
#include <string_view>

namespace kestrune::base {

namespace fill_detail {
inline std::string as_text(std::string_view text) { return std::string(text); }
inline std::string as_text(const std::string& text) { return text; }
inline std::string as_text(const char* text) { return text; }
inline std::string as_text(char c) { return std::string(1, c); }
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) std::string as_text(T value) {
  return std::to_string(value);
}
}  // namespace fill_detail

template <class... T>
std::string fill(std::string_view pattern, const T&... values) {
  const std::string texts[] = {fill_detail::as_text(values)..., std::string()};
  std::string out;
  out.reserve(pattern.size() + 16 * sizeof...(T));
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next < sizeof...(T)) {
      out += texts[next++];
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace kestrune::base

#include "commands/auth/callback_request.h"

#include <charconv>
#include <vector>

#include "commands/auth/url_codec.h"

namespace kestrune::commands::auth {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `i` of valid UTF-8 text and its length in bytes.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + length > text.size()) return {b, 1};
  char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return {c, length};
}

// The pieces of `line` between runs of white space, empty pieces skipped.
std::vector<std::string_view> split_white_space(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    auto [c, length] = code_point_at(line, i);
    if (is_white_space(c)) {
      if (i > start) pieces.push_back(line.substr(start, i - start));
      start = i + length;
    }
    i += length;
  }
  if (start < line.size()) pieces.push_back(line.substr(start));
  return pieces;
}

// Calls `visit(key, raw_value)` for each pair of an "a=b&c=d" text.
template <class Visit>
void for_each_pair(std::string_view text, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('&', start);
    const std::string_view pair = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    const std::size_t eq = pair.find('=');
    visit(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool request_complete(std::string_view received) {
  const std::size_t head_end = received.find(kHeadEnd);
  if (head_end == std::string_view::npos) return false;
  const std::string_view head = received.substr(0, head_end);
  std::size_t line_start = head.find("\r\n");
  while (line_start != std::string_view::npos) {
    line_start += 2;
    const std::size_t line_end = head.find("\r\n", line_start);
    const std::string_view line = head.substr(line_start, line_end == std::string_view::npos ? head.npos
                                                                                              : line_end - line_start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && equals_ignoring_ascii_case(line.substr(0, colon), "content-length")) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      std::size_t length = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      // An unreadable length cannot be waited for: what has arrived is all there is.
      if (error != std::errc() || end != value.data() + value.size()) return true;
      return received.size() - (head_end + kHeadEnd.size()) >= length;
    }
    line_start = line_end;
  }
  return true;
}

CallbackQuery parse_callback_code(std::string_view request) {
  CallbackQuery found;
  if (request.empty()) return found;
  std::string_view line = request.substr(0, request.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.starts_with("GET ")) return found;
  const auto pieces = split_white_space(line);
  if (pieces.size() < 2) return found;
  const std::string_view target = pieces[1];
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return found;
  std::string_view query = target.substr(question + 1);
  query = query.substr(0, query.find('?'));
  for_each_pair(query, [&](std::string_view key, std::string_view value) {
    if (key == "code" && !found.code) found.code = percent_decode(value);
    else if (key == "state" && !found.state) found.state = percent_decode(value);
    else if (key == "error" && !found.error) found.error = percent_decode(value);
  });
  return found;
}

std::optional<std::string> parse_apple_form_post(std::string_view request, std::string_view field) {
  const std::size_t head_end = request.find(kHeadEnd);
  if (head_end == std::string_view::npos) return std::nullopt;
  std::string_view body = request.substr(head_end + kHeadEnd.size());
  body = body.substr(0, body.find(kHeadEnd));
  std::optional<std::string> value;
  for_each_pair(body, [&](std::string_view key, std::string_view raw) {
    if (!value && key == field) value = form_decode(raw);
  });
  return value;
}

}  // namespace kestrune::commands::auth

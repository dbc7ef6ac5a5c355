#include "trellion/sdk/response_meta.h"

#include <algorithm>
#include <charconv>

namespace trellion::sdk {
namespace {

// Visible ASCII and tab only; any other byte makes the value unusable as text.
std::optional<std::string_view> usable(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  bool ok = std::ranges::all_of(*value, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
  return ok ? value : std::nullopt;
}

// An optional single sign, then one or more digits, nothing else, within the signed 64-bit range.
std::int64_t parse_ticks(std::string_view text) {
  std::size_t sign = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
  std::string_view digits = text.substr(sign);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return 0;
  // from_chars reads a minus sign itself but not a plus sign.
  std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return 0;
  return value;
}

}  // namespace

ResponseMeta ResponseMeta::from_headers(const HeaderFields& headers) {
  ResponseMeta meta;
  if (auto id = usable(first_header(headers, "X-TAI-Request-Id"))) meta.request_id = *id;
  if (auto model = usable(first_header(headers, "X-TAI-Model"))) meta.model = *model;
  if (auto cost = usable(first_header(headers, "X-TAI-Cost-Ticks"))) meta.cost_ticks = parse_ticks(*cost);
  return meta;
}

}  // namespace trellion::sdk

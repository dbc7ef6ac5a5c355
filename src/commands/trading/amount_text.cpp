#include "commands/trading/amount_text.h"

#include <charconv>

namespace kestrune::commands::trading {

std::optional<double> read_amount(std::string_view text) {
  // from_chars takes a leading minus only; a plus sign is ours to skip.
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
  // "nan(...)" is from_chars' own extension, not a word the broker writes.
  if (rest.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace kestrune::commands::trading

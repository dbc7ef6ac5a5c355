#pragma once
// The broker's decimal texts read as numbers: the whole text must be one decimal number (sign,
// digits, point, exponent) or a word for infinity or not-a-number in any case. Nothing else is.

#include <optional>
#include <string_view>

namespace kestrune::commands::trading {

std::optional<double> read_amount(std::string_view text);

}  // namespace kestrune::commands::trading

#pragma once
// The one table of HTTP reason phrases, by the names HTTP's current semantics give them (413
// "Content Too Large", 422 "Unprocessable Content"), for every road that writes a status out.

#include <optional>
#include <string_view>

namespace kestrune::base {

// The registered phrase of `status`; nothing for a code without one.
std::optional<std::string_view> http_reason_phrase(int status);

}  // namespace kestrune::base

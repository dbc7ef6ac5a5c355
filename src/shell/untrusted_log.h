#pragma once
// Log lines about what a page sent. A page chooses that text, so a line shows a short escaped
// excerpt of it (it cannot forge a line of its own or fill the log with one message), and such
// lines are written at a limited rate (it cannot flood the log with many messages).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/log_throttle.h"

namespace kestrune::shell {

// At most `limit` bytes of `text` on one line: control characters, backslashes and bytes that
// are not printable ASCII written as escapes, and "…(N bytes)" after a cut.
std::string log_excerpt(std::string_view text, std::size_t limit = 40);

// The rate limit of those lines (base/log_throttle.h).
using base::LogThrottle;

}  // namespace kestrune::shell

#pragma once
// The reason phrases our error texts put after an HTTP status ("404 Not Found"), from the one
// table of base/http_reason.h that every road shares.

#include <optional>
#include <string_view>

namespace kestrune::net {

// The phrase of a common status; nothing for one the table does not hold.
std::optional<std::string_view> reason_phrase(int status);

}  // namespace kestrune::net

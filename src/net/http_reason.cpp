#include "net/http_reason.h"

#include "base/http_reason.h"

namespace kestrune::net {

std::optional<std::string_view> reason_phrase(int status) { return base::http_reason_phrase(status); }

}  // namespace kestrune::net

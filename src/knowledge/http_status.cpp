#include <string>

#include "knowledge/json_poster.h"
#include "net/http_reason.h"

namespace kestrune::knowledge {

std::string status_with_reason(int status) {
  const auto phrase = net::reason_phrase(status);
  return phrase ? std::to_string(status) + " " + std::string(*phrase) : std::to_string(status);
}

}  // namespace kestrune::knowledge

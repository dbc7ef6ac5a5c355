#include "commands/embed/status_text.h"

#include "net/http_reason.h"

namespace kestrune::commands::embed {

std::string status_text(int status) {
  return std::to_string(status) + " " + std::string(net::reason_phrase(status).value_or("<unknown status code>"));
}

}  // namespace kestrune::commands::embed

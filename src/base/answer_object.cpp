#include "base/answer_object.h"

#include "base/http_reason.h"

namespace kestrune::base {

std::expected<nlohmann::json, std::string> answer_object(int status, std::string_view body) {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected(not_understood_text(status, body));
  return parsed;
}

}  // namespace kestrune::base

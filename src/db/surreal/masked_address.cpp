#include "db/surreal/masked_address.h"

namespace kestrune::db::surreal {

std::string masked_address(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address);
  const std::size_t authority_start = scheme_end + 3;
  // Up to the last "@" anywhere: a password typed with an unescaped "/", "?" or "#" stays hidden
  // too, at the price of hiding more of an address whose path holds an "@".
  const auto at = address.rfind('@');
  if (at == std::string_view::npos || at < authority_start) return std::string(address);
  std::string masked(address.substr(0, authority_start));
  masked += kMaskedUserInfo;
  masked += address.substr(at);
  return masked;
}

}  // namespace kestrune::db::surreal

/*
 * Trims a view of the address from its end and copies once, on return; an address of slashes alone
 * becomes empty.
 */
#include "net/api_origin.h"

namespace kestrune::net {

std::string api_origin(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  // Has to follow the first trim: "host/v1/" ends in "/v1" only once its slash is gone. Just one
  // version is removed, so "host/v1/v1" gives "host/v1". The trim after it is for "host//v1",
  // which leaves "host/" here.
  if (base.ends_with("/v1")) base.remove_suffix(3);
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base);
}

}  // namespace kestrune::net

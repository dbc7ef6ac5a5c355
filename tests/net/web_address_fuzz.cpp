// Arbitrary bytes as an address to open. The parse follows the URL standard, whose reading of its
// own serialization is that serialization again: the parsed address, read again, gives the same
// address and host, so the browser loads the host that was checked. A refused local host is never
// passed, and with local addresses allowed the check answers the parsed address. The seeds are
// also the corpus that web_address_conformance_test compares with the standard's reference.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/web_address.h"

using namespace kestrune::net;

namespace {

// No network: every name resolves to a public address but "inside.test", which is local.
std::optional<std::vector<std::string>> resolve(const std::string& name) {
  if (name == "inside.test") return std::vector<std::string>{"10.0.0.1"};
  return std::vector<std::string>{"93.184.216.34"};
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_web_address(url);
  auto allowed = checked_web_address(url, false, resolve);
  auto opened = checked_web_address(url, true, resolve);
  if (!parsed) {
    require(!allowed && !opened);
    return 0;
  }
  auto again = parse_web_address(parsed->href);
  require(again && again->href == parsed->href && again->host == parsed->host);
  require(opened && *opened == parsed->href);
  if (allowed) {
    require(*allowed == parsed->href);
    require(!is_local_ip_literal(parsed->host) && parsed->host != "inside.test" && parsed->host != "localhost");
  }
  return 0;
}

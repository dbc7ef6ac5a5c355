#pragma once
// The one check of an address that outside input asks the program to open in a browser or
// fetch: only http and https, and, unless local addresses are allowed, no loopback, private,
// link-local or unspecified host (literal addresses, "localhost" names and names that resolve
// to such an address alike), and no name that does not resolve.
//
// The address is read as the browser reads it (the URL standard's parser: "\" as a separator,
// tabs and line breaks dropped, percent-decoded and IDNA-mapped hosts, every IPv4 number form),
// and callers hand on the parsed form, so what is checked is what is loaded.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::net {

struct WebAddress {
  std::string href;    // the serialized address
  std::string scheme;  // "http" or "https"
  std::string host;    // a domain in ASCII, a dotted IPv4 address or an IPv6 address without brackets
};

// The address parsed, or the refusal text when it is no absolute http or https address with a host.
std::expected<WebAddress, std::string> parse_web_address(std::string_view url);

// The addresses (as text) a name resolves to, nothing when it does not resolve.
using HostResolver = std::function<std::optional<std::vector<std::string>>(const std::string& name)>;

// The serialized address to open, or the refusal text. `resolve` defaults to the system's resolver.
std::expected<std::string, std::string> checked_web_address(std::string_view url, bool allow_local,
                                                            const HostResolver& resolve = {});

// The refusal text when `url` may not be opened.
std::expected<void, std::string> check_web_address(std::string_view url, bool allow_local);

// The host of an absolute http or https address as the browser reads it (brackets of an IPv6
// literal removed), or nothing when `url` is not one.
std::expected<std::string, std::string> web_address_host(std::string_view url);

// True for a literal IPv4 or IPv6 address in a loopback, private, carrier-grade, benchmarking
// (198.18.0.0/15), link-local, unique-local or unspecified range, and for an IPv6 address that
// carries such an IPv4 address (mapped, translated, compatible, NAT64 or 6to4 forms) or names
// the local-use NAT64 prefix.
bool is_local_ip_literal(std::string_view host);

}  // namespace kestrune::net

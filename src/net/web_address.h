#pragma once
// The one check of an address that outside input asks the program to open in a browser or
// fetch: only http and https, and, unless local addresses are allowed, no loopback, private,
// link-local or unspecified host (literal addresses, "localhost" names and names that resolve
// to such an address alike).

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::net {

// The refusal text when `url` may not be opened.
std::expected<void, std::string> check_web_address(std::string_view url, bool allow_local);

// The host of an absolute http or https address (brackets of an IPv6 literal removed), or
// nothing when `url` is not one.
std::expected<std::string, std::string> web_address_host(std::string_view url);

// True for a literal IPv4 or IPv6 address in a loopback, private, carrier-grade, benchmarking
// (198.18.0.0/15), link-local, unique-local or unspecified range.
bool is_local_ip_literal(std::string_view host);

}  // namespace kestrune::net

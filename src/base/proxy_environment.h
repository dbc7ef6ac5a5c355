#pragma once
// The proxies named in the environment (http_proxy, https_proxy, all_proxy, …). One whose address
// names a login leaves the environment at start, as the keys do (process/secret_env.h): the
// program's own connections read it here, from memory, where the environment no longer has it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::base {

// A name ending in "_proxy", ASCII letters compared without case (http_proxy, HTTPS_PROXY,
// ALL_PROXY, ftp_proxy, npm_config_https_proxy, …); "no_proxy", a list of hosts, is none.
bool is_proxy_variable(std::string_view name);

// Whether a proxy's address names a login, a user or a password (a user alone is a token to a
// proxy): wherever libcurl's own URL parser, reading it as libcurl reads a proxy's address, finds
// one ("http://user:pass@host:3128", "http://token@host", "http://KEY:@host", "user:pa,ss@host",
// "http:/user:pass@host", "socks5h://user:pass@[::1]:1080"), and wherever
// base::address_user_info finds user information naming one after its first "scheme://", or from
// its start where it names none (which other programs read as a login where libcurl takes no
// address at all: "http://u:p@w@host", "u:pa ss@host", "http://u:p/w@host").
bool holds_proxy_login(std::string_view value);

// A proxy's address as an error text may show it: its login, as holds_proxy_login finds it
// beyond libcurl's reading, replaced by "***" ("http://***@host:3128"); unchanged without one.
std::string masked_proxy_address(std::string_view value);

// `text` (a library's or a child's error text) with every copy of the proxy's address `proxy`
// shown as masked_proxy_address shows it, so that one without a scheme loses its login too; the
// part of its user information before a "/", "?" or "#" in its password hidden, which a reader
// ending the authority there names as a host ("Unsupported proxy syntax in 'user:pa'", as git
// says of "http://user:pa/ss@host"); and then the login of every other address in it hidden
// (base::hide_address_user_info).
std::string hide_logins(std::string_view text, std::string_view proxy);

// A proxy's address in the parts libcurl's own URL parser finds, reading it as libcurl reads a
// proxy's address for a connection.
struct ProxyAddress {
  std::string scheme;              // in lower case; "http" where the address names none
  std::string host;                // an IPv6 address in brackets, with its zone
  std::optional<std::string> port;  // as written
  std::optional<std::string> user;  // as written, percent-encoding and all
  std::optional<std::string> password;
};

// Nothing where libcurl takes no proxy from `value` (its connections then fail) or cannot be
// loaded.
std::optional<ProxyAddress> read_proxy_address(std::string_view value);

struct ProxySetting {
  std::string name;  // the variable it was read from
  std::string value;
  bool hidden = false;  // it left the environment at start and was read from memory
};

// The variables libcurl reads a request's proxy from, in its order: "<scheme>_proxy", its upper
// case name (but "HTTP_PROXY", which libcurl never reads), "all_proxy" and "ALL_PROXY".
std::vector<std::string> proxy_variables_for(std::string_view scheme);

// The first of `names` that holds a value, in the environment or, where its variable left it at
// start, in memory; an empty value counts as none, as libcurl counts it.
std::optional<ProxySetting> first_proxy_setting(const std::vector<std::string>& names);

// The proxy for a request of `scheme` ("http", "https"), found as libcurl finds it.
std::optional<ProxySetting> proxy_for_scheme(std::string_view scheme);

// The hosts reached without a proxy: "no_proxy", else "NO_PROXY".
std::optional<std::string> no_proxy_hosts();

}  // namespace kestrune::base

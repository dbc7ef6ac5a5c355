#include "base/proxy_environment.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "base/hidden_environment.h"

namespace kestrune::base {
namespace {

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Whether the address that starts at `authority` (after "scheme://", or a bare one) names a user
// with a password before its host. The authority ends at the path, the query, the fragment or a
// blank (a list of addresses). A "," or ";" may stand in a password, as it does to libcurl; in a
// list parted by them, each address after the first has a "scheme://" of its own to be looked at.
bool authority_holds_password(std::string_view authority) {
  authority = authority.substr(0, authority.find_first_of("/?# \t\n"));
  const auto user_end = authority.rfind('@');
  if (user_end == std::string_view::npos) return false;
  const std::string_view user_info = authority.substr(0, user_end);
  const auto colon = user_info.find(':');
  return colon != std::string_view::npos && colon + 1 < user_info.size();
}

// Whether any "scheme://" in `value` is followed by a user and a password; `schemed` tells whether
// `value` holds a "scheme://" at all.
bool schemed_password(std::string_view value, bool& schemed) {
  schemed = false;
  for (auto at = value.find("://"); at != std::string_view::npos; at = value.find("://", at + 3)) {
    if (at == 0 || !is_scheme_char(value[at - 1])) continue;
    schemed = true;
    if (authority_holds_password(value.substr(at + 3))) return true;
  }
  return false;
}

// One part of a parsed address, as written; nothing where the address has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::optional<std::string> value_of(const std::string& name, bool& hidden) {
  if (const char* value = std::getenv(name.c_str())) {
    hidden = false;
    return std::string(value);
  }
  hidden = true;
  return hidden_environment_value(name);
}

}  // namespace

bool is_proxy_variable(std::string_view name) {
  const std::string upper = upper_ascii(name);
  const std::string_view text(upper);
  return text.ends_with("_PROXY") && !text.ends_with("NO_PROXY");
}

// Parsed as libcurl parses a proxy's address for a connection: a made-up scheme such as "socks5h"
// taken, a missing one guessed, "http:/host" read as "http://host".
std::optional<ProxyAddress> read_proxy_address(std::string_view value) {
  if (value.find('\0') != std::string_view::npos) return std::nullopt;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  const std::string text(value);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
    return std::nullopt;
  ProxyAddress address;
  address.scheme = url_part(url.get(), CURLUPART_SCHEME).value_or("http");
  for (char& c : address.scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  address.host = url_part(url.get(), CURLUPART_HOST).value_or("");
  if (const auto zone = url_part(url.get(), CURLUPART_ZONEID); zone && address.host.ends_with(']'))
    address.host.insert(address.host.size() - 1, "%25" + *zone);
  address.port = url_part(url.get(), CURLUPART_PORT);
  address.user = url_part(url.get(), CURLUPART_USER);
  address.password = url_part(url.get(), CURLUPART_PASSWORD);
  return address;
}

bool holds_proxy_password(std::string_view value) {
  if (value.empty()) return false;
  // The password as written, so that one libcurl could not decode (and so sends none) counts too.
  if (const auto address = read_proxy_address(value); address && address->password && !address->password->empty())
    return true;
  // What another program might still read as a login: any "scheme://" with a user and password
  // after it, or a bare "user:password@host".
  bool schemed = false;
  if (schemed_password(value, schemed)) return true;
  return !schemed && authority_holds_password(value);
}

bool holds_url_password(std::string_view value) {
  bool schemed = false;
  return schemed_password(value, schemed);
}

std::vector<std::string> proxy_variables_for(std::string_view scheme) {
  const std::string own = std::string(scheme) + "_proxy";
  std::vector<std::string> names = {own};
  // An upper-case HTTP_PROXY may be set by a web server for the programs it runs (from a request's
  // "Proxy:" header), so libcurl never reads it.
  if (upper_ascii(own) != "HTTP_PROXY") names.push_back(upper_ascii(own));
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  return names;
}

std::optional<ProxySetting> first_proxy_setting(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    bool hidden = false;
    auto value = value_of(name, hidden);
    if (value && !value->empty()) return ProxySetting{name, std::move(*value), hidden};
  }
  return std::nullopt;
}

std::optional<ProxySetting> proxy_for_scheme(std::string_view scheme) {
  return first_proxy_setting(proxy_variables_for(scheme));
}

std::optional<std::string> no_proxy_hosts() {
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value && *value) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace kestrune::base

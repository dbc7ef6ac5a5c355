#include "base/proxy_environment.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "base/address_user_info.h"
#include "base/hidden_environment.h"
#include "base/secret_text.h"

namespace kestrune::base {
namespace {

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Where Python's urllib finds a proxy's user information (its proxy handler's reading, which
// pip and every urllib client of `https_proxy` share): where no "//" follows the scheme's ":" (or
// no scheme stands first), the whole value is the authority and the user information runs from
// its start to its last "@" ("http:u@v:p/w@host" is user "http", password "u@v:p/w"); after a
// "//" the authority runs to the first "/" after its first "@", the user information to its last
// "@" ("http://svc:12/34@proxy:3128" is user "svc", password "12/34").
std::optional<std::pair<std::size_t, std::size_t>> urllib_user_info_place(std::string_view value) {
  const auto colon = value.find(':');
  const bool scheme =
      colon != std::string_view::npos && colon > 0 && value.substr(0, colon).find('/') == std::string_view::npos;
  const std::string_view rest = scheme ? value.substr(colon + 1) : value;
  std::size_t from = 0;
  std::string_view authority = value;
  if (rest.starts_with('/')) {
    if (!rest.starts_with("//")) return std::nullopt;  // urllib refuses it
    from = (scheme ? colon + 1 : 0) + 2;
    const std::string_view after = value.substr(from);
    const auto first_at = after.find('@');
    authority = after.substr(0, first_at == std::string_view::npos ? after.find('/') : after.find('/', first_at));
  }
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair(from, at);
}

// Where the user information of a proxy's address stands in it: after its first "scheme://", or
// from its start where it names no scheme (as libcurl reads "user:pass@host:3128" and
// "http:/user:pass@host"), read as address_user_info reads it; where urllib reads more, all it
// reads too.
std::optional<std::pair<std::size_t, std::size_t>> proxy_user_info_place(std::string_view value) {
  const std::size_t from = first_authority(value).value_or(0);
  const auto user_info = address_user_info(value.substr(from));
  std::optional<std::pair<std::size_t, std::size_t>> place;
  if (user_info) place = std::pair(from, user_info->size());
  const auto urllib = urllib_user_info_place(value);
  if (!place || !urllib) return place ? place : urllib;
  const std::size_t start = std::min(place->first, urllib->first);
  const std::size_t end = std::max(place->first + place->second, urllib->first + urllib->second);
  return std::pair(start, end - start);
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

bool holds_proxy_login(std::string_view value) {
  if (value.empty()) return false;
  // As written, so that a login libcurl could not decode (and so sends none) counts too.
  if (const auto address = read_proxy_address(value);
      address && ((address->user && !address->user->empty()) || (address->password && !address->password->empty())))
    return true;
  // What other programs read as a login where libcurl reads none: a password with "@", "#", "?",
  // "/" or a blank in it, an address libcurl takes no proxy from at all.
  const auto place = proxy_user_info_place(value);
  return place && names_login(value.substr(place->first, place->second));
}

std::string masked_proxy_address(std::string_view value) {
  std::string masked(value);
  if (const auto place = proxy_user_info_place(value); place && place->second > 0)
    masked.replace(place->first, place->second, "***");
  return masked;
}

std::string hide_logins(std::string_view text, std::string_view proxy) {
  std::string shown(text);
  if (const auto place = proxy.empty() ? std::nullopt : proxy_user_info_place(proxy); place && place->second > 0) {
    const std::string masked = masked_proxy_address(proxy);
    for (auto at = shown.find(proxy); at != std::string::npos; at = shown.find(proxy, at + masked.size()))
      shown.replace(at, proxy.size(), masked);
    // A reader that ends the authority at the first "/", "?" or "#" takes what stands before it
    // for a host and port, and names that in its error (git: "Unsupported proxy syntax in
    // 'user:pa'"): where it holds the start of a password, it is hidden too.
    const std::string_view user_info = proxy.substr(place->first, place->second);
    const std::string_view head = user_info.substr(0, user_info.find_first_of("/?#"));
    const auto colon = head.find(':');
    if (head.size() < user_info.size() && colon != std::string_view::npos && colon + 1 < head.size())
      shown = hide_secret(std::move(shown), head);
  }
  return hide_address_user_info(shown);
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

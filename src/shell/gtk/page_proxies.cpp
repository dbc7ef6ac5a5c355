#include "shell/gtk/page_proxies.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <charconv>

#include "base/percent_decoding.h"

namespace kestrune::shell::gtk {
namespace {

bool same_host(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// A proxy's address as GLib's resolver takes it: libcurl reads one without a scheme as an HTTP
// proxy's, and "socks5h" (names resolved by the proxy) as GLib's "socks5" always does. An HTTP
// proxy's login moves to `logins`: given in the address, WebKit's network library sends it
// whenever the proxy asks, a refused one again and again without end.
std::string glib_address(const std::string& value, std::vector<ProxyLogin>& logins) {
  std::string address = value.find("://") == std::string::npos ? "http://" + value : value;
  if (address.starts_with("socks5h://")) address = "socks5://" + address.substr(10);
  const auto scheme_end = address.find("://");
  const std::string_view scheme = std::string_view(address).substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return address;
  const auto start = scheme_end + 3;
  const auto authority_end = std::min(address.find_first_of("/?#", start), address.size());
  const std::string_view authority = std::string_view(address).substr(start, authority_end - start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return address;
  const std::string_view user_info = authority.substr(0, at);
  std::string_view place = authority.substr(at + 1);
  std::string_view port;
  if (place.starts_with('[')) {
    const auto close = place.find(']');
    if (close != std::string_view::npos && close + 1 < place.size() && place[close + 1] == ':')
      port = place.substr(close + 2);
    place = place.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  } else if (const auto colon = place.rfind(':'); colon != std::string_view::npos) {
    port = place.substr(colon + 1);
    place = place.substr(0, colon);
  }
  ProxyLogin login{std::string(place), std::nullopt, {}, {}};
  unsigned number = 0;
  if (const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
      !port.empty() && error == std::errc() && end == port.data() + port.size())
    login.port = number;
  const auto colon = user_info.find(':');
  // "%40" is "@" in a user or password, as libcurl reads a proxy's address.
  login.user = base::percent_decode(user_info.substr(0, colon));
  if (colon != std::string_view::npos) login.password = base::percent_decode(user_info.substr(colon + 1));
  logins.push_back(std::move(login));
  return address.substr(0, start) + address.substr(start + at + 1);
}

std::optional<PageProxies> current_page_proxies() {
  return page_proxies(base::first_proxy_setting({"all_proxy", "ALL_PROXY"}), base::first_proxy_setting({"http_proxy"}),
                      base::first_proxy_setting({"https_proxy", "HTTPS_PROXY"}), base::no_proxy_hosts());
}

}  // namespace

std::optional<PageProxies> page_proxies(const std::optional<base::ProxySetting>& all,
                                        const std::optional<base::ProxySetting>& http,
                                        const std::optional<base::ProxySetting>& https,
                                        const std::optional<std::string>& no_proxy) {
  const auto hidden = [](const std::optional<base::ProxySetting>& found) { return found && found->hidden; };
  if (!hidden(all) && !hidden(http) && !hidden(https)) return std::nullopt;
  PageProxies proxies;
  if (all) proxies.default_uri = glib_address(all->value, proxies.logins);
  if (http) proxies.schemes.emplace_back("http", glib_address(http->value, proxies.logins));
  if (https) proxies.schemes.emplace_back("https", glib_address(https->value, proxies.logins));
  // Hosts are parted by commas (and blanks, which libcurl also takes).
  const std::string_view list = no_proxy ? std::string_view(*no_proxy) : std::string_view();
  for (std::size_t at = 0; at < list.size();) {
    const auto end = std::min(list.find_first_of(", \t", at), list.size());
    const std::string_view host = list.substr(at, end - at);
    if (host == "*") return PageProxies{.none = true};
    if (!host.empty()) proxies.ignore_hosts.emplace_back(host);
    at = end + 1;
  }
  return proxies;
}

std::optional<ProxyLogin> proxy_login(const PageProxies& proxies, std::string_view host, unsigned port) {
  for (const auto& login : proxies.logins)
    if (same_host(login.host, host) && (!login.port || *login.port == port)) return login;
  if (!host.empty()) return std::nullopt;
  // WebKit names neither host nor port for a proxy whose address is an IPv6 one ("[::1]:3128"):
  // such a proxy is answered with its login while those proxies have only one between them.
  std::optional<ProxyLogin> found;
  for (const auto& login : proxies.logins) {
    if (login.host.find(':') == std::string::npos) continue;
    if (found && (found->user != login.user || found->password != login.password)) return std::nullopt;
    if (!found) found = login;
  }
  return found;
}

void give_page_its_proxies(WebKitWebContext* context) {
  const auto proxies = current_page_proxies();
  if (!proxies) return;
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  if (proxies->none) {
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    return;
  }
  std::vector<const char*> ignore;
  for (const auto& host : proxies->ignore_hosts) ignore.push_back(host.c_str());
  ignore.push_back(nullptr);
  WebKitNetworkProxySettings* settings =
      webkit_network_proxy_settings_new(proxies->default_uri ? proxies->default_uri->c_str() : nullptr, ignore.data());
  for (const auto& [scheme, uri] : proxies->schemes)
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, scheme.c_str(), uri.c_str());
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

bool answer_proxy_question(WebKitAuthenticationRequest* request) {
  if (!webkit_authentication_request_is_for_proxy(request)) return false;
  const auto proxies = current_page_proxies();
  const char* host = webkit_authentication_request_get_host(request);
  if (!proxies || !host) return false;
  const auto login = proxy_login(*proxies, host, webkit_authentication_request_get_port(request));
  if (!login) return false;
  // Asked again, the proxy refused the login: the load fails, rather than asking on and on.
  if (webkit_authentication_request_is_retry(request)) {
    spdlog::warn("[shell] the proxy at {} refused the login it was given", host);
    webkit_authentication_request_cancel(request);
    return true;
  }
  // Kept for no later request, so that each refusal is seen as one.
  WebKitCredential* credential =
      webkit_credential_new(login->user.c_str(), login->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
  webkit_authentication_request_authenticate(request, credential);
  webkit_credential_free(credential);
  return true;
}

}  // namespace kestrune::shell::gtk

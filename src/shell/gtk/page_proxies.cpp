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

// A proxy's address as GLib's resolver takes it, read as libcurl reads it (base::read_proxy_address):
// one without a scheme is an HTTP proxy's, and "socks5h" (names resolved by the proxy) is GLib's
// "socks5", which always does. An HTTP proxy's login moves to `logins`: given in the address,
// WebKit's network library sends it whenever the proxy asks, a refused one again and again without
// end. An address libcurl takes no proxy from is given as one nothing can be reached through, as
// the app's own connections reach nothing through it, and no login of it reaches WebKit.
std::string glib_address(const std::string& value, std::vector<ProxyLogin>& logins) {
  constexpr const char* kUnusable = "http://unusable-proxy-address.invalid";
  const auto address = base::read_proxy_address(value);
  if (!address || address->host.empty()) {
    spdlog::warn("[shell] a proxy's address is not one libcurl reads: the page reaches nothing through it");
    return kUnusable;
  }
  const std::string scheme = address->scheme == "socks5h" ? "socks5" : address->scheme;
  const std::string place = address->host + (address->port ? ":" + *address->port : "");
  const bool login = address->user || address->password;
  if ((scheme != "http" && scheme != "https") || !login) {
    // GLib logs in to a SOCKS proxy itself, from the address.
    const std::string user_info =
        login ? address->user.value_or("") + (address->password ? ":" + *address->password : "") + "@" : "";
    return scheme + "://" + user_info + place;
  }
  std::string_view host = address->host;
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  ProxyLogin found{std::string(host), std::nullopt, {}, {}};
  unsigned number = 0;
  const std::string_view port = address->port ? std::string_view(*address->port) : std::string_view();
  if (const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
      !port.empty() && error == std::errc() && end == port.data() + port.size())
    found.port = number;
  // "%40" is "@" in a user or password, as libcurl reads a proxy's address.
  found.user = base::percent_decode(address->user.value_or(""));
  found.password = base::percent_decode(address->password.value_or(""));
  logins.push_back(std::move(found));
  return scheme + "://" + place;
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

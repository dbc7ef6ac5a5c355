#include "shell/gtk/page_proxies.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string_view>

namespace kestrune::shell::gtk {

std::optional<PageProxies> page_proxies(const std::optional<base::ProxySetting>& all,
                                        const std::optional<base::ProxySetting>& http,
                                        const std::optional<base::ProxySetting>& https,
                                        const std::optional<std::string>& no_proxy) {
  const auto hidden = [](const std::optional<base::ProxySetting>& found) { return found && found->hidden; };
  if (!hidden(all) && !hidden(http) && !hidden(https)) return std::nullopt;
  PageProxies proxies;
  if (all) proxies.default_uri = all->value;
  if (http) proxies.schemes.emplace_back("http", http->value);
  if (https) proxies.schemes.emplace_back("https", https->value);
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

void give_page_its_proxies(WebKitWebContext* context) {
  const auto proxies =
      page_proxies(base::first_proxy_setting({"all_proxy", "ALL_PROXY"}), base::first_proxy_setting({"http_proxy"}),
                   base::first_proxy_setting({"https_proxy", "HTTPS_PROXY"}), base::no_proxy_hosts());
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

}  // namespace kestrune::shell::gtk

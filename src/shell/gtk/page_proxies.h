#pragma once
// The proxies of the window's network process. WebKit reads the environment's proxies where the
// system's proxy resolver does; one whose address holds a password leaves the environment at start
// (process/secret_env.h), so the network process, which other programs of the user can read, never
// holds it there. WebKit is given the proxies through its own settings instead.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/proxy_environment.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace kestrune::shell::gtk {

struct PageProxies {
  bool none = false;                       // no host goes through a proxy ("no_proxy" is "*")
  std::optional<std::string> default_uri;  // for a scheme without a proxy of its own
  std::vector<std::pair<std::string, std::string>> schemes;  // scheme, proxy
  std::vector<std::string> ignore_hosts;   // "no_proxy"'s hosts, reached directly
};

// The settings from the proxies found as libcurl finds them (base::first_proxy_setting): `all`
// from "all_proxy"/"ALL_PROXY", `http` from "http_proxy", `https` from "https_proxy"/
// "HTTPS_PROXY", with "no_proxy"'s list. Nothing when none of them left the environment: WebKit
// then keeps the system's proxies, as it did.
std::optional<PageProxies> page_proxies(const std::optional<base::ProxySetting>& all,
                                        const std::optional<base::ProxySetting>& http,
                                        const std::optional<base::ProxySetting>& https,
                                        const std::optional<std::string>& no_proxy);

// Gives the context's network process the proxies of this process's environment and memory when
// one of them left the environment; call before the context's first view.
void give_page_its_proxies(WebKitWebContext* context);

}  // namespace kestrune::shell::gtk

#pragma once
// The proxies of the window's network process. WebKit reads the environment's proxies where the
// system's proxy resolver does; one whose address holds a password leaves the environment at start
// (process/secret_env.h), so the network process, which other programs of the user can read, never
// holds it there. WebKit is given the proxies through its own settings instead, and an HTTP
// proxy's login only when the proxy asks for it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/proxy_environment.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitAuthenticationRequest WebKitAuthenticationRequest;

namespace kestrune::shell::gtk {

// The login an HTTP proxy at `host` (and `port`, where its address names one) is answered with.
struct ProxyLogin {
  std::string host;
  std::optional<unsigned> port;
  std::string user;
  std::string password;
};

struct PageProxies {
  bool none = false;                       // no host goes through a proxy ("no_proxy" is "*")
  std::optional<std::string> default_uri;  // for a scheme without a proxy of its own
  std::vector<std::pair<std::string, std::string>> schemes;  // scheme, proxy
  std::vector<std::string> ignore_hosts;   // "no_proxy"'s hosts, reached directly
  std::vector<ProxyLogin> logins;          // taken out of the HTTP proxies' addresses
};

// The settings from the proxies found as libcurl finds them (base::first_proxy_setting): `all`
// from "all_proxy"/"ALL_PROXY", `http` from "http_proxy", `https` from "https_proxy"/
// "HTTPS_PROXY", with "no_proxy"'s list. Each address is read with libcurl's URL parser as libcurl
// reads it and written as GLib's resolver reads it (one without a scheme is an HTTP proxy's,
// "socks5h" is "socks5"; one libcurl takes no proxy from, one nothing is reached through); an HTTP
// proxy's login moves to `logins` (a SOCKS proxy's stays, GLib logs in with it). Nothing when none of them left the
// environment: WebKit then keeps the system's proxies, as it did.
std::optional<PageProxies> page_proxies(const std::optional<base::ProxySetting>& all,
                                        const std::optional<base::ProxySetting>& http,
                                        const std::optional<base::ProxySetting>& https,
                                        const std::optional<std::string>& no_proxy);

// The login of the proxy at `host` and `port` (host names compared without case). With no host
// (WebKit names none for a proxy at an IPv6 address), the login of the proxies at IPv6 addresses
// when they have one between them.
std::optional<ProxyLogin> proxy_login(const PageProxies& proxies, std::string_view host, unsigned port);

// Gives the context's network process the proxies of this process's environment and memory when
// one of them left the environment; call before the context's first view.
void give_page_its_proxies(WebKitWebContext* context);

// Answers a view's question when it is one of those proxies' asking for its login: with the login
// the first time, by cancelling the load when asked again (the login was refused); true then. Any
// other question is left to WebKit (false).
bool answer_proxy_question(WebKitAuthenticationRequest* request);

}  // namespace kestrune::shell::gtk

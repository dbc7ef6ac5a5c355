// The proxies the window's network process is given when one left the environment, and the login
// an HTTP proxy that asks for one is answered with.
#include "shell/gtk/page_proxies.h"

#include <gtest/gtest.h>

namespace kestrune::shell::gtk {
namespace {

using base::ProxySetting;
using Schemes = std::vector<std::pair<std::string, std::string>>;

struct Login {
  std::string host;
  std::optional<unsigned> port;
  std::string user, password;
};

std::vector<Login> logins_of(const PageProxies& proxies) {
  std::vector<Login> out;
  for (const auto& login : proxies.logins) out.push_back({login.host, login.port, login.user, login.password});
  return out;
}

bool operator==(const Login& a, const Login& b) {
  return a.host == b.host && a.port == b.port && a.user == b.user && a.password == b.password;
}

TEST(PageProxies, AreGivenOnlyWhenAProxyLeftTheEnvironment) {
  const ProxySetting hidden_https{"https_proxy", "http://u:pw@proxy.example:3128", true};
  const ProxySetting plain_http{"http_proxy", "http://plain.example:3128", false};
  const ProxySetting hidden_all{"ALL_PROXY", "socks5h://u:pw@proxy.example:1080", true};
  const ProxySetting plain_all{"all_proxy", "http://plain.example:3128", false};
  struct Case {
    const char* name;
    std::optional<ProxySetting> all, http, https;
    std::optional<std::string> no_proxy;
    std::optional<PageProxies> expected;
    std::vector<Login> logins;
  };
  const Case cases[] = {
      {"none set", {}, {}, {}, {}, std::nullopt, {}},
      // WebKit keeps the system's proxies, which read the environment themselves where they do.
      {"only plain ones", plain_all, plain_http, {}, "localhost", std::nullopt, {}},
      // An HTTP proxy's login leaves its address.
      {"a hidden one with plain ones", plain_all, plain_http, hidden_https, "localhost, .internal,,127.0.0.1",
       PageProxies{false, plain_all.value,
                   Schemes{{"http", plain_http.value}, {"https", "http://proxy.example:3128"}},
                   {"localhost", ".internal", "127.0.0.1"}, {}},
       {{"proxy.example", 3128, "u", "pw"}}},
      // libcurl's forms that GLib names otherwise; a SOCKS proxy keeps its login, GLib logs in.
      {"the default hidden", hidden_all, {}, {}, {}, PageProxies{false, "socks5://u:pw@proxy.example:1080", {}, {}, {}},
       {}},
      {"without a scheme", {}, {}, ProxySetting{"https_proxy", "u:pw@proxy.example:3128/", true}, {},
       PageProxies{false, std::nullopt, Schemes{{"https", "http://proxy.example:3128"}}, {}, {}},
       {{"proxy.example", 3128, "u", "pw"}}},
      // Read as libcurl reads them: a scheme in capitals, one slash, a password holding "," or ";".
      {"a scheme in capitals", {}, {}, ProxySetting{"https_proxy", "HTTP://u:pw@proxy.example:3128", true}, {},
       PageProxies{false, std::nullopt, Schemes{{"https", "http://proxy.example:3128"}}, {}, {}},
       {{"proxy.example", 3128, "u", "pw"}}},
      {"one slash", {}, {}, ProxySetting{"https_proxy", "http:/u:pw@proxy.example:3128", true}, {},
       PageProxies{false, std::nullopt, Schemes{{"https", "http://proxy.example:3128"}}, {}, {}},
       {{"proxy.example", 3128, "u", "pw"}}},
      {"a comma and a semicolon", {}, {}, ProxySetting{"https_proxy", "u:p,w;x@proxy.example:3128", true}, {},
       PageProxies{false, std::nullopt, Schemes{{"https", "http://proxy.example:3128"}}, {}, {}},
       {{"proxy.example", 3128, "u", "p,w;x"}}},
      // libcurl reaches nothing through it, nor does the page, and no part of it reaches WebKit.
      {"not an address libcurl reads", {}, {}, ProxySetting{"https_proxy", "http://u:p@w@proxy.example:3128", true}, {},
       PageProxies{false, std::nullopt, Schemes{{"https", "http://unusable-proxy-address.invalid"}}, {}, {}}, {}},
      {"every host goes direct", {}, {}, hidden_https, "example.com,*", PageProxies{true, std::nullopt, {}, {}, {}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto proxies = page_proxies(c.all, c.http, c.https, c.no_proxy);
    ASSERT_EQ(proxies.has_value(), c.expected.has_value());
    if (!proxies) continue;
    EXPECT_EQ(proxies->none, c.expected->none);
    EXPECT_EQ(proxies->default_uri, c.expected->default_uri);
    EXPECT_EQ(proxies->schemes, c.expected->schemes);
    EXPECT_EQ(proxies->ignore_hosts, c.expected->ignore_hosts);
    EXPECT_TRUE(logins_of(*proxies) == c.logins);
  }
}

// A proxy that asks is answered with the login its address held, and only that proxy, at its host
// and port.
TEST(PageProxies, AProxyThatAsksGetsTheLoginOfItsAddress) {
  const auto proxies = page_proxies(ProxySetting{"all_proxy", "socks5://sock-user:sock-pw@socks.example:1080", true},
                                    ProxySetting{"http_proxy", "http://u:pw@bare-host", true},
                                    ProxySetting{"https_proxy", "http://proxy%40user:p%3Aw%25@Proxy.Example:3128", true},
                                    std::nullopt);
  const auto ipv6 = page_proxies({}, {}, ProxySetting{"https_proxy", "http://u6:pw6@[::1]:8080/", true}, std::nullopt);
  const auto two_ipv6 = page_proxies({}, ProxySetting{"http_proxy", "http://u6:pw6@[::1]:8080", true},
                                     ProxySetting{"https_proxy", "http://u7:pw7@[::2]:8080", true}, std::nullopt);
  const auto same_ipv6 = page_proxies({}, ProxySetting{"http_proxy", "http://u6:pw6@[::1]:8080", true},
                                      ProxySetting{"https_proxy", "http://u6:pw6@[::1]:8081", true}, std::nullopt);
  ASSERT_TRUE(proxies && ipv6 && two_ipv6 && same_ipv6);
  EXPECT_EQ(ipv6->schemes, (Schemes{{"https", "http://[::1]:8080"}}));
  struct Case {
    const PageProxies* proxies;
    const char* host;
    unsigned port;
    std::optional<std::pair<std::string, std::string>> login;
  };
  using Pair = std::pair<std::string, std::string>;
  const Case cases[] = {
      {&*proxies, "proxy.example", 3128, Pair{"proxy@user", "p:w%"}},
      {&*proxies, "proxy.example", 8080, std::nullopt},  // another port
      {&*proxies, "socks.example", 1080, std::nullopt},  // GLib logs in to SOCKS itself
      {&*proxies, "other.example", 3128, std::nullopt},
      {&*proxies, "bare-host", 80, Pair{"u", "pw"}},     // an address without a port
      {&*ipv6, "::1", 8080, Pair{"u6", "pw6"}},
      // WebKit names no host (and port 0) for a proxy at an IPv6 address.
      {&*ipv6, "", 0, Pair{"u6", "pw6"}},
      {&*same_ipv6, "", 0, Pair{"u6", "pw6"}},
      {&*two_ipv6, "", 0, std::nullopt},  // which of them asks is not known
      {&*proxies, "", 0, std::nullopt},   // none is at an IPv6 address
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
    const auto login = proxy_login(*c.proxies, c.host, c.port);
    ASSERT_EQ(login.has_value(), c.login.has_value());
    if (!login) continue;
    EXPECT_EQ(login->user, c.login->first);
    EXPECT_EQ(login->password, c.login->second);
  }
}

}  // namespace
}  // namespace kestrune::shell::gtk

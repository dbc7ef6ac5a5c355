// The proxies the window's network process is given when one left the environment.
#include "shell/gtk/page_proxies.h"

#include <gtest/gtest.h>

namespace kestrune::shell::gtk {
namespace {

using base::ProxySetting;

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
  };
  using Schemes = std::vector<std::pair<std::string, std::string>>;
  const Case cases[] = {
      {"none set", {}, {}, {}, {}, std::nullopt},
      // WebKit keeps the system's proxies, which read the environment themselves where they do.
      {"only plain ones", plain_all, plain_http, {}, "localhost", std::nullopt},
      {"a hidden one with plain ones", plain_all, plain_http, hidden_https, "localhost, .internal,,127.0.0.1",
       PageProxies{false, plain_all.value,
                   Schemes{{"http", plain_http.value}, {"https", hidden_https.value}},
                   {"localhost", ".internal", "127.0.0.1"}}},
      {"the default hidden", hidden_all, {}, {}, {}, PageProxies{false, hidden_all.value, {}, {}}},
      {"every host goes direct", {}, {}, hidden_https, "example.com,*", PageProxies{true, std::nullopt, {}, {}}},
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
  }
}

}  // namespace
}  // namespace kestrune::shell::gtk

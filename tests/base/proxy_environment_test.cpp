#include "base/proxy_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/hidden_environment.h"
#include "support/scoped_env.h"

namespace kestrune::base {
namespace {

TEST(ProxyEnvironment, ProxyNamesAndTheirLogins) {
  struct Name {
    const char* name;
    bool proxy;
  };
  const Name names[] = {
      {"http_proxy", true},         {"HTTPS_PROXY", true},      {"all_proxy", true},
      {"ALL_PROXY", true},          {"ftp_proxy", true},        {"npm_config_https_proxy", true},
      {"RSYNC_PROXY", true},        {"no_proxy", false},        {"NO_PROXY", false},
      {"npm_config_noproxy", false}, {"PROXY_LIST", false},     {"GIT_PROXY_COMMAND", false},
  };
  for (const auto& row : names) EXPECT_EQ(is_proxy_variable(row.name), row.proxy) << row.name;

  struct Value {
    const char* value;
    bool login;
  };
  const Value values[] = {
      {"http://user:pw@proxy.example:3128", true},
      {"socks5h://user:pw@proxy.example:1080/", true},
      {"http://:pw@proxy.example:3128", true},
      // libcurl takes an address without a scheme as an HTTP proxy's, credentials and all.
      {"user:pw@proxy.example:3128", true},
      // A user alone is a proxy's token: libcurl sends it as the login.
      {"http://user@proxy.example:3128", true},
      {"http://KEY:@proxy.example:3128", true},
      {"user@proxy.example", true},
      // Passwords libcurl reads no address from, as other programs read them.
      {"http://u:p@w@proxy.example:3128", true},
      {"http://u:pa ss@proxy.example:3128", true},
      {"http://u:p/w@proxy.example:3128", true},
      {"u:pa#ss@proxy.example:3128", true},
      // urllib's proxy handler: password "12/34" where the others read a host and port; and an
      // "@" after the path, which it reads as the end of a login ("3128/?q=a:b").
      {"http://svc:12/34@proxy.example:3128", true},
      {"http:u@v:p/w@proxy.example", true},
      {"http://proxy.example:3128/?q=a:b@c", true},
      {"http://proxy.example:3128", false},
      {"proxy.example:3128", false},
      {"http://:@proxy.example:3128", false},
      {"", false},
  };
  for (const auto& row : values) EXPECT_EQ(holds_proxy_login(row.value), row.login) << row.value;

  // The login leaves what an error text shows of the address, whatever libcurl made of it.
  struct Masked {
    const char* value;
    const char* shown;
  };
  const Masked masked[] = {
      {"http://u:SECRET@x@proxy.example:3128", "http://***@proxy.example:3128"},
      {"u:SECRET@x@proxy.example:3128", "***@proxy.example:3128"},
      {"http:/u:pw@proxy.example", "http:/***@proxy.example"},
      {"socks5h://u:p/w@[::1]:1080", "socks5h://***@[::1]:1080"},
      {"http://svc:12/34@proxy.example:3128", "http://***@proxy.example:3128"},
      {"http:u@v:p/w@proxy.example", "***@proxy.example"},
      {"http://proxy.example:3128", "http://proxy.example:3128"},
  };
  for (const auto& row : masked) EXPECT_EQ(masked_proxy_address(row.value), row.shown) << row.value;

  // An error text naming the proxy as each reader words it, beside another address.
  struct Said {
    const char* proxy;
    const char* text;
    const char* shown;
  };
  const Said said[] = {
      {"u:SECRET@x@proxy:3128", "Unsupported proxy syntax in 'u:SECRET@x@proxy:3128'",
       "Unsupported proxy syntax in '***@proxy:3128'"},
      {"http://u:SECRET/x@proxy:3128", "Unsupported proxy syntax in 'u:SECRET'", "Unsupported proxy syntax in '***'"},
      {"http://u:SECRET#x@proxy:3128", "proxy u:SECRET, then https://t:k@host", "proxy ***, then https://***@host"},
      {"http://proxy:3128", "Failed to connect to proxy port 3128", "Failed to connect to proxy port 3128"},
  };
  for (const auto& row : said) EXPECT_EQ(hide_logins(row.text, row.proxy), row.shown) << row.text;
}

// libcurl's order, where HTTP_PROXY is never read.
TEST(ProxyEnvironment, EachSchemeReadsItsVariablesInLibcurlsOrder) {
  EXPECT_EQ(proxy_variables_for("https"), (std::vector<std::string>{"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}));
  EXPECT_EQ(proxy_variables_for("http"), (std::vector<std::string>{"http_proxy", "all_proxy", "ALL_PROXY"}));
  EXPECT_EQ(proxy_variables_for("ftp"), (std::vector<std::string>{"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"}));
}

// The first name with a value wins, whether the environment still holds it or it left for memory;
// an empty one is passed over.
TEST(ProxyEnvironment, TheFirstSetNameWinsFromTheEnvironmentOrFromMemory) {
  testing::ScopedEnv env;
  env.set("KESTRUNE_TEST_PROXY_HIDDEN", "http://u:pw@hidden.example:3128");
  const std::string_view hide[] = {"KESTRUNE_TEST_PROXY_HIDDEN"};
  hide_environment_variables(hide);
  ASSERT_EQ(std::getenv("KESTRUNE_TEST_PROXY_HIDDEN"), nullptr);
  env.set("KESTRUNE_TEST_PROXY_EMPTY", "").set("KESTRUNE_TEST_PROXY_PLAIN", "http://plain.example:3128");
  env.unset("KESTRUNE_TEST_PROXY_UNSET");

  struct Case {
    std::vector<std::string> names;
    std::optional<ProxySetting> found;
  };
  const Case cases[] = {
      {{"KESTRUNE_TEST_PROXY_UNSET", "KESTRUNE_TEST_PROXY_EMPTY", "KESTRUNE_TEST_PROXY_HIDDEN", "KESTRUNE_TEST_PROXY_PLAIN"},
       ProxySetting{"KESTRUNE_TEST_PROXY_HIDDEN", "http://u:pw@hidden.example:3128", true}},
      {{"KESTRUNE_TEST_PROXY_PLAIN", "KESTRUNE_TEST_PROXY_HIDDEN"},
       ProxySetting{"KESTRUNE_TEST_PROXY_PLAIN", "http://plain.example:3128", false}},
      {{"KESTRUNE_TEST_PROXY_UNSET", "KESTRUNE_TEST_PROXY_EMPTY"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = first_proxy_setting(c.names);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.names.front();
    if (!found) continue;
    EXPECT_EQ(found->name, c.found->name);
    EXPECT_EQ(found->value, c.found->value);
    EXPECT_EQ(found->hidden, c.found->hidden);
  }
}

}  // namespace
}  // namespace kestrune::base

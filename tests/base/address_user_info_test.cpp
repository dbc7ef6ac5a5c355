#include "base/address_user_info.h"

#include <gtest/gtest.h>

namespace kestrune::base {
namespace {

// Error texts as libraries and programs write them, and prose beside them.
TEST(AddressUserInfo, ErrorTextsShowNoLogin) {
  struct Row {
    const char* text;
    const char* shown;
  };
  const Row rows[] = {
      // libcurl quotes an address it cannot read, whatever stands in its password.
      {"Unsupported proxy syntax in 'http://u:SECRET@x@127.0.0.1:3128'",
       "Unsupported proxy syntax in 'http://***@127.0.0.1:3128'"},
      {"Unsupported proxy syntax in 'http://u:pa ss@proxy:3128'", "Unsupported proxy syntax in 'http://***@proxy:3128'"},
      {"Unsupported proxy syntax in 'socks5h://u:p#w@proxy'", "Unsupported proxy syntax in 'socks5h://***@proxy'"},
      {"Unsupported proxy syntax in 'http://u:p/w@proxy:3128'", "Unsupported proxy syntax in 'http://***@proxy:3128'"},
      {"Unsupported proxy syntax in 'http://u:p?w@bad_host!'", "Unsupported proxy syntax in 'http://***@bad_host!'"},
      {"Unsupported proxy syntax in 'http:/u:pw@proxy'", "Unsupported proxy syntax in 'http:/***@proxy'"},
      // git's, Python's and JSON's quotes; a user alone is a token.
      {"fatal: unable to access 'https://ghp_token@github.com/o/r.git/': Could not resolve host",
       "fatal: unable to access 'https://***@github.com/o/r.git/': Could not resolve host"},
      {"ProxyError(\"http://u:p w@proxy:3128\")", "ProxyError(\"http://***@proxy:3128\")"},
      {"{\"url\":\"postgresql://app:pa#ss@db/app\"}", "{\"url\":\"postgresql://***@db/app\"}"},
      // Unquoted, an address ends at a blank.
      {"connect to postgresql://app:pa#ss@db/app failed", "connect to postgresql://***@db/app failed"},
      {"http://u:p@w@h/x and ftp://a:b@c", "http://***@h/x and ftp://***@c"},
      {"HTTP:u:pw@host", "HTTP:***@host"},
      // No login: a path's "@", an e-mail address in prose, one after an address.
      {"GET https://registry.example/@scope/pkg 404", "GET https://registry.example/@scope/pkg 404"},
      {"https://host.example:8080/a/u@b refused", "https://host.example:8080/a/u@b refused"},
      {"write to ops@example.com", "write to ops@example.com"},
      {"see https://host.example then ops@example.com", "see https://host.example then ops@example.com"},
      {"'https://host.example' or ops@example.com", "'https://host.example' or ops@example.com"},
      {"mailto:ops@example.com", "mailto:ops@example.com"},
      {"key:value@thing", "key:value@thing"},
      // Masked once, masked for good.
      {"'http://***@proxy:3128'", "'http://***@proxy:3128'"},
  };
  for (const auto& row : rows) EXPECT_EQ(hide_address_user_info(row.text), row.shown) << row.text;
}

// Where the user information ends, read from just after "scheme://".
TEST(AddressUserInfo, TheLoginRunsToTheLastAtBeforeTheHost) {
  struct Row {
    const char* authority;
    std::optional<std::string_view> user_info;
  };
  const Row rows[] = {
      {"u:p@host/db", "u:p"},
      {"u:p@w@host:5432/db", "u:p@w"},
      {"app:pa#ss@db/app", "app:pa#ss"},
      {"app:pa?ss@db/app", "app:pa?ss"},
      {"u:pa ss@h", "u:pa ss"},
      // A "/" where no port can stand: in the password.
      {"u:p/w@host/db", "u:p/w"},
      {"u:/pw@host", "u:/pw"},
      {"[::1]:5432/u@v", std::nullopt},
      {"host:5432/u@v", std::nullopt},
      {"host/@scope", std::nullopt},
      {"host", std::nullopt},
      {"@host", ""},
      // Never across another address.
      {"a:b/x,https://c@d", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(address_user_info(row.authority), row.user_info) << row.authority;
}

}  // namespace
}  // namespace kestrune::base

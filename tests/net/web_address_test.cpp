// The check of addresses that outside input asks the program to open.

#include <gtest/gtest.h>

#include "net/web_address.h"

namespace kestrune::net {
namespace {

TEST(WebAddress, SchemesAndLocalHosts) {
  struct Case {
    std::string url;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"https://example.invalid/page", true},
                                         {"http://93.184.216.34/", true},
                                         {"ftp://example.com/", false},
                                         {"file:///etc/passwd", false},
                                         {"javascript:alert(1)", false},
                                         {"http://127.0.0.1:8080/", false},
                                         {"http://localhost/", false},
                                         {"http://app.localhost./", false},
                                         {"http://10.1.2.3/", false},
                                         {"http://172.16.0.1/", false},
                                         {"http://192.168.1.1/", false},
                                         {"http://169.254.169.254/latest", false},
                                         {"http://0.0.0.0/", false},
                                         {"http://198.18.0.1/", false},
                                         {"http://198.19.255.254/", false},
                                         {"http://198.17.255.255/", true},
                                         {"http://198.20.0.1/", true},
                                         {"http://[::ffff:198.18.0.1]/", false},
                                         {"http://[::1]/", false},
                                         {"http://[fe80::1]/", false},
                                         {"http://[::ffff:127.0.0.1]/", false},
                                         {"http://user@127.0.0.1/", false},
                                         {"HTTPS://LOCALHOST/", false}}) {
    EXPECT_EQ(check_web_address(c.url, false).has_value(), c.allowed) << c.url;
  }
  EXPECT_TRUE(check_web_address("http://127.0.0.1:8080/", true));
  EXPECT_FALSE(check_web_address("file:///etc/passwd", true));
}

}  // namespace
}  // namespace kestrune::net

// The check of addresses that outside input asks the program to open.

#include <gtest/gtest.h>

#include "net/web_address.h"

namespace kestrune::net {
namespace {

// Names the tests resolve without a network: "public.test" is public, "inside.test" local.
std::optional<std::vector<std::string>> fake_resolve(const std::string& name) {
  if (name == "public.test") return std::vector<std::string>{"93.184.216.34"};
  if (name == "inside.test") return std::vector<std::string>{"93.184.216.34", "10.0.0.7"};
  if (name == "xn--bcher-kva.test") return std::vector<std::string>{"93.184.216.35"};
  return std::nullopt;
}

TEST(WebAddress, SchemesAndLocalHosts) {
  struct Case {
    std::string url;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"https://public.test/page", true},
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
                                         {"HTTPS://LOCALHOST/", false},
                                         // A name is judged on what it resolves to; one that does not resolve is refused.
                                         {"http://inside.test/", false},
                                         {"http://example.invalid/", false},
                                         {"http://xn--bcher-kva.test/", true},
                                         {"http://B\xC3\xBC" "cher.test/", true}}) {
    EXPECT_EQ(checked_web_address(c.url, false, fake_resolve).has_value(), c.allowed) << c.url;
  }
  EXPECT_TRUE(check_web_address("http://127.0.0.1:8080/", true));
  EXPECT_FALSE(check_web_address("file:///etc/passwd", true));
  EXPECT_FALSE(check_web_address("http://example.invalid/", false));
}

// An IPv6 address that carries an IPv4 one reaches that address (the stack, a translator or a
// relay hands it on): it is judged as the IPv4 address would be, a public one passing. A name
// that resolves to such an address is judged alike.
TEST(WebAddress, IPv4InsideIPv6IsJudgedAsItsIPv4Address) {
  struct Case {
    std::string host;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{
           {"[::127.0.0.1]", false},              // compatible
           {"[::7f00:1]", false},
           {"[::10.0.0.1]", false},
           {"[::169.254.169.254]", false},
           {"[::ffff:127.0.0.1]", false},         // mapped
           {"[::ffff:7f00:1]", false},
           {"[::ffff:0:127.0.0.1]", false},       // translated
           {"[::ffff:0:a9fe:a9fe]", false},
           {"[0:0:0:0:ffff:0:c0a8:101]", false},
           {"[64:ff9b::7f00:1]", false},          // NAT64
           {"[64:ff9b::127.0.0.1]", false},
           {"[64:ff9b::a00:1]", false},
           {"[64:ff9b:1::5db8:d822]", false},     // the local-use NAT64 prefix, whatever it carries
           {"[2002:7f00:1::]", false},            // 6to4
           {"[2002:c0a8:101::1]", false},
           {"[::93.184.216.34]", true},
           {"[::ffff:93.184.216.34]", true},
           {"[::ffff:0:5db8:d822]", true},
           {"[64:ff9b::5db8:d822]", true},
           {"[2002:5db8:d822::1]", true},
           {"[2606:2800:220:1:248:1893:25c8:1946]", true},
       }) {
    const std::string url = "http://" + c.host + "/";
    EXPECT_EQ(checked_web_address(url, false, fake_resolve).has_value(), c.allowed) << url;
    EXPECT_EQ(is_local_ip_literal(c.host.substr(1, c.host.size() - 2)), !c.allowed) << c.host;
  }
  const HostResolver to_v6 = [](const std::string& name) -> std::optional<std::vector<std::string>> {
    if (name == "nat64.test") return std::vector<std::string>{"64:ff9b::7f00:1"};
    if (name == "compatible.test") return std::vector<std::string>{"::127.0.0.1"};
    return std::vector<std::string>{"64:ff9b::5db8:d822"};
  };
  EXPECT_FALSE(checked_web_address("http://nat64.test/", false, to_v6));
  EXPECT_FALSE(checked_web_address("http://compatible.test/", false, to_v6));
  EXPECT_TRUE(checked_web_address("http://public.test/", false, to_v6));
}

// Spellings the browser loads as a local host: each is refused, and with local addresses allowed
// each opens as the address the browser reads.
TEST(WebAddress, BrowserSpellingsOfLocalHosts) {
  struct Case {
    std::string url;
    std::string href;  // as the browser reads it
  };
  for (const auto& c : std::vector<Case>{
           {"http://\\127.0.0.1/", "http://127.0.0.1/"},
           {"http://127.0.0.1\\@example.com/", "http://127.0.0.1/@example.com/"},
           {"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
           {"http://localhost%2e/", "http://localhost./"},
           {"http://12\t7.0.0.1/", "http://127.0.0.1/"},
           {"http://169.254.169.254\n/", "http://169.254.169.254/"},
           {"http://169.254.\r169.254/latest", "http://169.254.169.254/latest"},
           {"http://[::\t1]/", "http://[::1]/"},
           {"http://127.0.0.1/ ", "http://127.0.0.1/"},
           {" \x01http://127.0.0.1/", "http://127.0.0.1/"},
           {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.\xEF\xBC\x90.\xEF\xBC\x90.\xEF\xBC\x91/", "http://127.0.0.1/"},
           {"http://\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93"
            "\xEF\xBD\x94/",
            "http://localhost/"},
           {"http://local\xC2\xADhost/", "http://localhost/"},
           {"http://0x7f.0x.0x.1/", "http://127.0.0.1/"},
           {"http://0x/", "http://0.0.0.0/"},
           {"http://2130706433/", "http://127.0.0.1/"},
           {"http://0177.1/", "http://127.0.0.1/"},
           {"http://127.1./", "http://127.0.0.1/"},
           {"http://0x7f000001/", "http://127.0.0.1/"},
           {"http://10.0xa00001/", "http://10.160.0.1/"},
           {"http:127.0.0.1/", "http://127.0.0.1/"},
           {"http:\\\\127.0.0.1\\x", "http://127.0.0.1/x"},
           {"http://user:pass@[0:0:0:0:0:ffff:7f00:1]:80/", "http://user:pass@[::ffff:7f00:1]/"},
           {"http://a@b@LOCALHOST:8080/x/../y?q#f", "http://a%40b@localhost:8080/y?q#f"},
           {"http://LocalHost\xE3\x80\x82/", "http://localhost./"},
       }) {
    auto checked = checked_web_address(c.url, false, fake_resolve);
    EXPECT_FALSE(checked) << c.url << " passed as " << checked.value_or("");
    auto opened = checked_web_address(c.url, true, fake_resolve);
    ASSERT_TRUE(opened) << c.url << ": " << opened.error();
    EXPECT_EQ(*opened, c.href) << c.url;
  }
}

// Hosts the browser does not load at all are no address.
TEST(WebAddress, HostsThatDoNotParseAreRefused) {
  for (const std::string url : {"http://", "http://?x", "http://#x", "http://@/", "http://user@", "http://:80/", "http://[::1/",
                                "http://[::1]x/", "http://a b/", "http://a%20b/", "http://a%/", "http://a<b/",
                                "http://256.0.0.1/", "http://1.2.3.4.5/", "http://0x100000000/", "http://1.2.3.09/",
                                "http://host:65536/", "http://host:8o/", "http://xn--a/", "http://%ff/",
                                "http://\xEF\xBF\xBD/", "http://a\xC0\xAF/", "http://1.2.3.4:80:80/"}) {
    auto checked = checked_web_address(url, true, fake_resolve);
    EXPECT_FALSE(checked) << url << " parsed as " << checked.value_or("");
  }
}

TEST(WebAddress, PublicAddressesPassInTheirParsedForm) {
  struct Case {
    std::string url;
    std::string href;
  };
  for (const auto& c : std::vector<Case>{
           {"HTTPS://Public.Test:443/a b/%7e/./c/../d?x y'#z`", "https://public.test/a%20b/%7e/d?x%20y%27#z%60"},
           {"http://public.test:0080", "http://public.test/"},
           {"http://93.184.216.34.", "http://93.184.216.34/"},
           {"http://1572395042/", "http://93.184.216.34/"},
           {"http://public.test/\xC3\xA9?\xC3\xA9", "http://public.test/%C3%A9?%C3%A9"},
       }) {
    auto checked = checked_web_address(c.url, false, fake_resolve);
    ASSERT_TRUE(checked) << c.url << ": " << checked.error();
    EXPECT_EQ(*checked, c.href) << c.url;
    EXPECT_EQ(parse_web_address(c.url)->href, c.href);
  }
}

}  // namespace
}  // namespace kestrune::net

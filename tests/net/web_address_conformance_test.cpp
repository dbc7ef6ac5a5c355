// The address check's parser against the URL standard's reference implementation (whatwg-url,
// tests/net/url-reference): on a corpus of host spellings in several address forms, and on the
// fuzz target's seeds, the same addresses parse, to the same serialized address and host.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/utf8.h"
#include "net/web_address.h"
#include "process/child_process.h"

namespace kestrune::net {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> corpus() {
  const std::vector<std::string> hosts = {
      "127.0.0.1", "\\127.0.0.1", "%31%32%37.0.0.1", "localhost%2e", "12\t7.0.0.1", "169.254.169.254\n",
      "[::\t1]", "127.0.0.1 ", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.\xEF\xBC\x90.\xEF\xBC\x90.\xEF\xBC\x91",
      "\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94",
      "local\xC2\xADhost", "0x7f.0x.0x.1", "0x", "2130706433", "0177.0.0.1", "0x7F.1", "127.1", "127.0.0.1.",
      "127.0.0.1..", "1.2.3.4.5", "256.1", "1.256", "1.2.65536", "4294967295", "4294967296", "0xffffffff",
      "0x100000000", "00000000000000000000000010", "09", "0x1g", "1.0x", "1.0X1", "0.0.0.0x100", "1.2.3.08",
      "1.2.3.0x", "99999999999999999999", "[::]", "[::ffff:127.0.0.1]", "[0::0:1]", "[1:2:3:4:5:6:7:8]",
      "[1:2:3:4:5:6:7:8:9]", "[::1.2.3]", "[::1.2.3.04]", "[::1.2.3.4]", "[1::2::3]", "[fe80::1%25eth0]",
      "[::FFFF:0:0]", "[1:0:0:2:0:0:0:3]", "[1:0:0:2:0:0:3:4]", "[:1]", "[1:]", "[::1", "[::1]x", "[12345::]",
      "xn--bcher-kva.example", "B\xC3\xBC" "cher.example", "\xC3\x9F.example", "fa\xC3\x9F.de", "a\xE2\x80\x8C" "b",
      "\xD8\xA7\x31", "EXAMPLE.com", "ex%41mple.com", "ex%c3%a4mple.com", "a..b", ".example", "xn--", "xn--a.com",
      "-a-.com", "ab--c.com", "a_b.com", "*.com", "a~b", "a!b", "a$b", "a&b", "a'b", "a(b", "a+b", "a,b", "a;b",
      "a=b", "a{b", "a}b", "a`b", "a\"b", "a%00b", "%7f", "\xC2\xAD", "\xEF\xBC\x8E", "a\xE3\x80\x82" "b",
      "\xE2\x91\xA0.\xE2\x91\xA1", "%zz", "a%", "%", "a b", "a|b", "a^b", "a<b", "a@b", "",
      "\xF0\x9F\x98\x80.example", "\xE2\x84\xAA.example", "\xEF\xAC\x80.example", "\xC7\x85.example"};
  const std::vector<std::string> forms = {"http://{}/",   "https://{}:443/p", "http://u:p@{}/",  "HTTP:{}",
                                          "http:\\\\{}\\a", "http://{}?q",      "http://{}#f",      "http://{}:8080",
                                          " http://{} ",  "http://x@y@{}:80/"};
  std::vector<std::string> out;
  for (const auto& form : forms) {
    const auto hole = form.find("{}");
    for (const auto& host : hosts) out.push_back(form.substr(0, hole) + host + form.substr(hole + 2));
  }
  for (const char* address :
       {"http://h.example/a/./b/../c", "http://h.example/%2e%2E/x/.%2e/y/%2e./z", "http://h.example/a/..",
        "http://h.example/a/../", "http://h.example?q='\"<>`", "http://h.example#`\"<> ", "http://h.example/{}^|`?x",
        "http://h.example/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://u%40:p%3a@h.example/", "http://:@h.example/",
        "http://user:@h.example/", "http://:pass@h.example/", "http://a:b:c@h.example/", "http://u;=[\\]|^@h.example/",
        "http://h.example:/", "http://h.example:0080/", "https://h.example:80/", "http://h.example:65535",
        "http://h.example:65536", "http://h.example:1:2", "http://h.example:8o", "ftp://h.example/", "file:///etc/passwd",
        "javascript:alert(1)", "h.example", "//h.example/", "http:/h.example", "http:////h.example", "hTtPs://h.example",
        "ht-tp://h.example", "1http://h.example", "http://h.example/\t\r\n", "\x01http://h.example/\x1f",
        "http://h.example/a\\b\\..\\c", "http://h.example\\a?b\\c#d\\e", "http://h.example/%", "http://h.example/%zz"})
    out.emplace_back(address);
  // The fuzz target's seeds, and a corpus it grew when KESTRUNE_WEB_ADDRESS_CORPUS names its
  // folder (addresses that are not UTF-8 are no JavaScript text and are left out).
  std::vector<fs::path> folders = {KESTRUNE_WEB_ADDRESS_SEEDS};
  if (const char* grown = std::getenv("KESTRUNE_WEB_ADDRESS_CORPUS"); grown && *grown) folders.emplace_back(grown);
  for (const auto& folder : folders) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      if (base::is_valid_utf8(text.str())) out.push_back(text.str());
    }
  }
  return out;
}

// The reference's reading of each address: {"href", "protocol", "hostname"} or null.
nlohmann::json reference(const std::vector<std::string>& addresses) {
  const auto file = fs::temp_directory_path() / ("kestrune-url-corpus-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << nlohmann::json(addresses).dump();
  process::RunOptions options;
  options.working_dir = KESTRUNE_URL_REFERENCE;
  auto run = process::run(KESTRUNE_NODE_PROGRAM,
                          std::vector<std::string>{std::string(KESTRUNE_URL_REFERENCE) + "/parse.mjs", file.string()},
                          options);
  fs::remove(file);
  EXPECT_TRUE(run && run->succeeded()) << (run ? run->err.bytes : run.error());
  if (!run || !run->succeeded()) return nlohmann::json::array();
  return nlohmann::json::parse(run->out.bytes);
}

TEST(WebAddressConformance, ParsesAsTheUrlStandardsReference) {
  ASSERT_TRUE(fs::exists(fs::path(KESTRUNE_URL_REFERENCE) / "node_modules" / "whatwg-url")) << "run scripts/install-deps";
  const auto addresses = corpus();
  const bool grown = std::getenv("KESTRUNE_WEB_ADDRESS_CORPUS") != nullptr;
  const auto expected = reference(addresses);
  ASSERT_EQ(expected.size(), addresses.size());
  std::size_t web = 0;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const auto& model = expected[i];
    const auto ours = parse_web_address(addresses[i]);
    const bool web_address =
        model.is_object() && (model["protocol"] == "http:" || model["protocol"] == "https:");
    if (!web_address) {
      EXPECT_FALSE(ours) << nlohmann::json(addresses[i]).dump() << " parsed as " << ours->href;
      continue;
    }
    ++web;
    ASSERT_TRUE(ours) << nlohmann::json(addresses[i]).dump() << ": " << ours.error() << "; the reference reads "
                      << model["href"];
    // The reference counts UTF-16 units when it goes back over the credentials and loses part of
    // a character beyond U+FFFF there; browsers (and Node's own URL) keep it whole, so for such an
    // address only the host is compared.
    const bool astral_credentials = addresses[i].find('@') != std::string::npos &&
                                    std::ranges::any_of(addresses[i], [](char c) {
                                      return static_cast<unsigned char>(c) >= 0xF0;
                                    });
    if (!astral_credentials) {
      EXPECT_EQ(ours->href, model["href"].get<std::string>()) << nlohmann::json(addresses[i]).dump();
    }
    std::string host = model["hostname"].get<std::string>();
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
    EXPECT_EQ(ours->host, host) << nlohmann::json(addresses[i]).dump();
  }
  // The corpus reaches both sides: many addresses parse, many do not.
  if (!grown) {
    EXPECT_GT(web, addresses.size() / 3);
    EXPECT_LT(web, addresses.size());
  }
}

}  // namespace
}  // namespace kestrune::net

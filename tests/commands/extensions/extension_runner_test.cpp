// Extension tools and widget sources against a loopback HTTPS fake: the requests as received,
// the reply rules and every failure text.
#include <gtest/gtest.h>

#include "commands/extensions/extension_runner.h"
#include "commands/prices/price_cache.h"
#include "commands/prices/price_state.h"
#include "fakes/fake_server.h"
#include "providers/provider_settings.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::extensions {
namespace {

using nlohmann::json;

struct RunnerFixture : ::testing::Test {
  fakes::FakeServer server{fakes::FakeServer::Https{}};
  testing::TempFolder home;
  testing::ScopedEnv env;

  void SetUp() override {
    env.set("HOME", home.str());
    set_extension_ca_file(server.ca_file());
    allow_local(true);  // the fake listens on loopback
  }
  void TearDown() override {
    set_extension_ca_file(std::nullopt);
    allow_local(false);
  }
  static void allow_local(bool allow) {
    auto settings = providers::provider_settings();
    settings.allow_local_addresses = allow;
    providers::set_provider_settings(settings);
  }

  // One extension "t" with the given tools.
  void install(json tools, std::string id = "t", std::string name = "T") const {
    json m = {{"id", id},      {"name", name},     {"description", ""}, {"version", "1"},
              {"icon", "i"},   {"accent", "#000"}, {"panels", json::array()}, {"tools", std::move(tools)}};
    home.write(".kestrune/extensions/" + id + "/manifest.json", m.dump());
  }
  json http_tool(std::string name, json http) const {
    return {{"name", name}, {"description", ""}, {"toolType", "http"}, {"permission", "graylist"}, {"http", http}};
  }
  std::string url(std::string_view path) const { return server.base_url() + std::string(path); }
};

TEST_F(RunnerFixture, HttpToolFillsTheTemplatesAndSendsOneRequest) {
  server.on("GET", "/weather/Oslo", fakes::Reply::json(200, R"({"ok":1})"));
  server.on("POST", "/post", fakes::Reply::json(200, "posted"));
  server.on("GET", "/get", fakes::Reply::json(200, "got"));
  install({http_tool("ext_t_get", {{"url", url("/weather/{{city}}?days={{days}}&u={{unknown}}")},
                                   {"method", "get"},
                                   {"headers", {{"X-City", "{{city}}"}, {"X-Days", "{{days}}"}}}}),
           http_tool("ext_t_post", {{"url", url("/post")}, {"method", "Post"}, {"bodyTemplate", R"({"q":"{{q}}","n":{{n}}})"}}),
           http_tool("ext_t_patch", {{"url", url("/get")}, {"method", "PATCH"}, {"bodyTemplate", ""}})});
  EXPECT_EQ(execute_extension_tool("ext_t_get", {{"city", "Oslo"}, {"days", 3}}), R"({"ok":1})");
  auto got = server.requests_to("GET", "/weather/Oslo");
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].target, "/weather/Oslo?days=3&u={{unknown}}");
  EXPECT_EQ(got[0].header("X-City"), "Oslo");
  EXPECT_EQ(got[0].header("X-Days"), "3");
  EXPECT_EQ(got[0].header("User-Agent"), "KestruneApp/1.0");
  EXPECT_EQ(got[0].header("Content-Type"), std::nullopt);

  // A string holding a quote stays one JSON string in the body.
  EXPECT_EQ(execute_extension_tool("ext_t_post", {{"q", R"(say "hi")"}, {"n", {1, 2}}}), "posted");
  auto posted = server.requests_to("POST", "/post");
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(json::parse(posted[0].body), json({{"q", R"(say "hi")"}, {"n", {1, 2}}}));
  EXPECT_EQ(posted[0].header("Content-Type"), "application/json");

  EXPECT_EQ(execute_extension_tool("ext_t_patch", json::array()), "got");
  auto patched = server.requests_to("GET", "/get");
  ASSERT_EQ(patched.size(), 1U);
  EXPECT_EQ(patched[0].body, "");
  EXPECT_EQ(patched[0].header("Content-Type"), "application/json");
}

TEST_F(RunnerFixture, ArgumentsCannotChooseTheHostOrLeaveTheirPathSegment) {
  server.on("GET", "/item/a%2F..%2Fadmin%3Fx%3D1%23f", fakes::Reply::json(200, "segment"));
  server.on("GET", "/item/%2E%2E", fakes::Reply::json(200, "dots"));
  install({http_tool("ext_t_item", {{"url", url("/item/{{id}}")}, {"method", "GET"}}),
           http_tool("ext_t_base", {{"url", "{{base}}/item"}, {"method", "GET"}, {"headers", {{"Authorization", "k"}}}}),
           http_tool("ext_t_host", {{"url", "https://{{region}}.example.invalid/x"}, {"method", "GET"}}),
           http_tool("ext_t_header", {{"url", url("/item/x")}, {"method", "GET"}, {"headers", {{"X-A", "{{v}}"}}}})});
  struct Case {
    std::string tool;
    json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"ext_t_item", {{"id", "a/../admin?x=1#f"}}, "segment"},
      {"ext_t_item", {{"id", ".."}}, "dots"},
      {"ext_t_base", {{"base", "https://evil.example"}}, "HTTP error: invalid host"},
      {"ext_t_base", {{"base", "127.0.0.1:1"}}, "HTTP error: invalid host"},
      {"ext_t_host", {{"region", "evil.example/"}}, "HTTP error: invalid host"},
      {"ext_t_host", {{"region", "a@b"}}, "HTTP error: invalid host"},
  };
  for (const auto& c : cases) {
    auto answer = execute_extension_tool(c.tool, c.arguments);
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.arguments.dump();
  }
  auto injected = execute_extension_tool("ext_t_header", {{"v", "x\r\nX-Injected: 1"}});
  ASSERT_FALSE(injected);
  EXPECT_TRUE(injected.error().starts_with("HTTP error: ")) << injected.error();
  // Only the two segment requests reached the server.
  EXPECT_EQ(server.requests().size(), 2U);
}

// A host the model fills is a public address unless local addresses are allowed, in every form
// the address check knows; the configured headers go to the manifest's own host only, and a
// redirect is not followed anywhere.
TEST_F(RunnerFixture, ModelFilledHostsKeepToPublicAddressesAndTheHeadersToTheManifestsHost) {
  const std::string port = std::to_string(server.port());
  server.on("GET", "/h", fakes::Reply::json(200, "reached"));
  server.on("GET", "/moved", fakes::Reply::json(302, "moved").header("Location", "/elsewhere"));
  server.on("GET", "/elsewhere", fakes::Reply::json(200, "followed"));
  install({http_tool("ext_t_any", {{"url", "https://{{host}}:" + port + "/h"},
                                   {"method", "GET"},
                                   {"headers", {{"Authorization", "Bearer manifest-key"}}}}),
           http_tool("ext_t_own", {{"url", url("/h")}, {"method", "GET"}, {"headers", {{"Authorization", "Bearer own"}}}}),
           http_tool("ext_t_moved", {{"url", url("/moved")}, {"method", "GET"}, {"headers", {{"Authorization", "k"}}}})});
  struct Case {
    bool allow_local;
    std::string host;
    std::string answer;
  };
  for (const auto& c : std::vector<Case>{
           {false, "localhost", "HTTP error: local and private addresses may not be opened: localhost"},
           {false, "0", "HTTP error: local and private addresses may not be opened: 0.0.0.0"},
           {false, "2130706433", "HTTP error: local and private addresses may not be opened: 127.0.0.1"},
           {false, "0x7f000001", "HTTP error: local and private addresses may not be opened: 127.0.0.1"},
           {false, "127", "HTTP error: local and private addresses may not be opened: 0.0.0.127"},
           {false, "nowhere-at-all", "HTTP error: the address's host does not resolve: nowhere-at-all"},
           {true, "2130706433", "reached"},
       }) {
    allow_local(c.allow_local);
    auto answer = execute_extension_tool("ext_t_any", {{"host", c.host}});
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.host;
  }
  // Only the allowed call arrived, and without the key: its host came from the model.
  auto reached = server.requests_to("GET", "/h");
  ASSERT_EQ(reached.size(), 1U);
  EXPECT_EQ(reached[0].header("Authorization"), std::nullopt);

  allow_local(false);
  EXPECT_EQ(execute_extension_tool("ext_t_own", json::object()).error(),
            "HTTP error: local and private addresses may not be opened: 127.0.0.1");
  allow_local(true);
  EXPECT_EQ(execute_extension_tool("ext_t_own", json::object()), "reached");
  EXPECT_EQ(server.requests_to("GET", "/h").back().header("Authorization"), "Bearer own");

  auto moved = execute_extension_tool("ext_t_moved", json::object());
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "HTTP 302 Found: moved");
  EXPECT_TRUE(server.requests_to("GET", "/elsewhere").empty());
}

TEST_F(RunnerFixture, RepliesAreCutAt4000BytesOnTheirCharacterBoundary) {
  const std::string exact(4000, 'a');
  const std::string over = std::string(3999, 'a') + "\xC3\xA9";  // 4001 bytes, é straddles the limit
  const json big = json(std::vector<int>(2000, 1));
  server.on("GET", "/exact", fakes::Reply::text(200, exact));
  server.on("GET", "/over", fakes::Reply::text(200, over));
  server.on("GET", "/json", fakes::Reply::json(200, R"({"data":{"items":[{"price":5}]},"big":)" + big.dump() + "}"));
  server.on("GET", "/fail", fakes::Reply::text(500, std::string(5000, 'e')));
  server.on("GET", "/odd", fakes::Reply::text(299, "fine"));
  server.on("GET", "/unknown", fakes::Reply::text(599, "x"));
  install({http_tool("ext_t_exact", {{"url", url("/exact")}, {"method", "GET"}}),
           http_tool("ext_t_over", {{"url", url("/over")}, {"method", "GET"}, {"responsePath", "a"}}),
           http_tool("ext_t_path", {{"url", url("/json")}, {"method", "GET"}, {"responsePath", "data.items[0]"}}),
           http_tool("ext_t_big", {{"url", url("/json")}, {"method", "GET"}, {"responsePath", "big"}}),
           http_tool("ext_t_none", {{"url", url("/json")}, {"method", "GET"}, {"responsePath", "nothing"}}),
           http_tool("ext_t_fail", {{"url", url("/fail")}, {"method", "GET"}}),
           http_tool("ext_t_odd", {{"url", url("/odd")}, {"method", "GET"}}),
           http_tool("ext_t_unknown", {{"url", url("/unknown")}, {"method", "GET"}})});
  EXPECT_EQ(execute_extension_tool("ext_t_exact", {}), exact);
  EXPECT_EQ(execute_extension_tool("ext_t_over", {}), std::string(3999, 'a') + "...\n[truncated, 4001 bytes total]");
  EXPECT_EQ(execute_extension_tool("ext_t_path", {}), "{\n  \"price\": 5\n}");
  EXPECT_EQ(execute_extension_tool("ext_t_big", {}), big.dump(2));  // pretty, never cut
  EXPECT_EQ(execute_extension_tool("ext_t_none", {}), "null");
  EXPECT_EQ(execute_extension_tool("ext_t_fail", {}).error(), "HTTP 500 Internal Server Error: " + std::string(5000, 'e'));
  EXPECT_EQ(execute_extension_tool("ext_t_odd", {}), "fine");
  EXPECT_EQ(execute_extension_tool("ext_t_unknown", {}).error(), "HTTP 599 <unknown status code>: x");
}

// A refusal that echoes a credential the manifest's headers carried shows it as "***".
TEST_F(RunnerFixture, RefusalsHideTheCredentialsTheHeadersCarried) {
  server.on("GET", "/refuse", fakes::Reply::text(401, "key ext-secret-1 and Bearer ext-token-2 rejected"));
  install({http_tool("ext_t_refused", {{"url", url("/refuse")},
                                       {"method", "GET"},
                                       {"headers", {{"X-Api-Key", "ext-secret-1"}, {"Authorization", "Bearer ext-token-2"}}}})});
  EXPECT_EQ(execute_extension_tool("ext_t_refused", {}).error(), "HTTP 401 Unauthorized: key *** and Bearer *** rejected");
}

TEST_F(RunnerFixture, LookupTypesAndDelegation) {
  json delegate = {{"name", "ext_t_search"}, {"description", ""}, {"toolType", "delegate"}, {"permission", "graylist"},
                   {"delegate", {{"tool", "web_search"}, {"argMapping", {{"query", "q"}, {"limit", "max"}}}}}};
  install({delegate,
           {{"name", "ext_t_upper"}, {"description", ""}, {"toolType", "HTTP"}, {"permission", "graylist"}},
           {{"name", "ext_t_nohttp"}, {"description", ""}, {"toolType", "http"}, {"permission", "graylist"}},
           {{"name", "ext_t_nodelegate"}, {"description", ""}, {"toolType", "delegate"}, {"permission", "graylist"}},
           http_tool("ext_t_plain", {{"url", "http://{{h}}/x"}, {"method", "GET"}}),
           http_tool("same", {{"url", "https://first"}, {"method", "GET"}})},
          "t", "B");
  install({http_tool("same", {{"url", "http://second"}, {"method", "GET"}})}, "u", "A");
  struct Case {
    std::string tool;
    json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"ext_t_search", {{"q", "x"}, {"extra", 1}}, R"(Delegate to 'web_search' with args: {"query":"x"})"},
      {"ext_t_search", nullptr, "Delegate to 'web_search' with args: {}"},
      {"ext_t_upper", {}, "Unknown tool type: 'HTTP'"},
      {"ext_t_nohttp", {}, "HTTP tool missing config"},
      {"ext_t_nodelegate", {}, "Delegate tool missing config"},
      {"ext_t_plain", {{"h", "host"}}, "HTTP URLs must use https://"},
      {"same", {}, "HTTP URLs must use https://"},  // the extension named A comes first
      {"ext_missing", {}, "Extension tool 'ext_missing' not found"},
  };
  for (const auto& c : cases) {
    auto answer = execute_extension_tool(c.tool, c.arguments);
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.tool;
  }
}

WidgetDataSource http_source(std::string url, std::optional<std::string> path = std::nullopt) {
  WidgetDataSource source;
  source.source_type = "http";
  source.url = std::move(url);
  source.response_path = std::move(path);
  return source;
}

TEST_F(RunnerFixture, WidgetHttpSources) {
  const std::string exact = "\"" + std::string(1'048'574, 'a') + "\"";
  server.on("GET", "/exact", fakes::Reply::json(200, exact));
  server.on("GET", "/over", fakes::Reply::json(200, exact + " "));
  server.on("GET", "/data", fakes::Reply::json(200, R"(  {"a":{"b":[1,2]}}  )"));
  server.on("GET", "/html", fakes::Reply::text(200, "<html>", "text/html"));
  server.on("GET", "/half", fakes::Reply::text(202, R"({"a":)"));
  server.on("GET", "/gone", fakes::Reply::text(404, "secret body"));
  server.on("POST", "/data", fakes::Reply::json(200, "7"));
  auto answer = [](const std::expected<json, std::string>& got) { return got ? got->dump() : got.error(); };
  EXPECT_EQ(execute_widget_source(http_source(url("/exact")))->get<std::string>().size(), 1'048'574U);
  EXPECT_EQ(answer(execute_widget_source(http_source(url("/over")))),
            "Response too large: 1048577 bytes (max 1048576)");
  EXPECT_EQ(answer(execute_widget_source(http_source(url("/data"), "a.b[1]"))), "2");
  EXPECT_EQ(answer(execute_widget_source(http_source(url("/data"), "a.c"))), "null");
  EXPECT_EQ(answer(execute_widget_source(http_source(url("/data")))), R"({"a":{"b":[1,2]}})");
  // A page, or text that is not JSON: its status and that it was not understood, never the
  // parser's words.
  EXPECT_EQ(answer(execute_widget_source(http_source(url("/html")))),
            "JSON parse error: 200 OK: the answer was not understood (an HTML page)");
  EXPECT_EQ(answer(execute_widget_source(http_source(url("/half")))),
            "JSON parse error: 202 Accepted: the answer was not understood (not JSON)");
  EXPECT_EQ(answer(execute_widget_source(http_source(url("/gone")))), "HTTP 404 Not Found");
  auto posted = http_source(url("/data"));
  posted.method = "post";
  posted.headers = TextMap{{"X-Key", "k"}};
  EXPECT_EQ(answer(execute_widget_source(posted)), "7");
  ASSERT_EQ(server.requests_to("POST", "/data").size(), 1U);
  EXPECT_EQ(server.requests_to("POST", "/data")[0].header("X-Key"), "k");
  auto put = http_source(url("/data"));
  put.method = "PUT";
  EXPECT_EQ(answer(execute_widget_source(put)), R"({"a":{"b":[1,2]}})");

  auto plain = http_source("http://127.0.0.1/x");
  EXPECT_EQ(answer(execute_widget_source(plain)), "HTTP URLs must use https://");
  WidgetDataSource no_url;
  no_url.source_type = "http";
  EXPECT_EQ(answer(execute_widget_source(no_url)), "HTTP source requires 'url'");
  EXPECT_TRUE(answer(execute_widget_source(http_source("https://127.0.0.1:1/x"))).starts_with("HTTP error: "));
}

// A widget's source is the manifest's text: it keeps to public addresses as the extension tools
// do, in every spelling the address check knows, and its headers never reach a refused host.
TEST_F(RunnerFixture, WidgetHttpSourcesKeepToPublicAddresses) {
  const std::string port = std::to_string(server.port());
  server.on("GET", "/w", fakes::Reply::json(200, "1"));
  auto answer = [](const std::expected<json, std::string>& got) { return got ? got->dump() : got.error(); };
  const std::string refused = "HTTP error: local and private addresses may not be opened: ";
  struct Case {
    bool allow_local;
    std::string url;
    std::string answer;
  };
  for (const auto& c : std::vector<Case>{
           {false, url("/w"), refused + "127.0.0.1"},
           {false, "https://localhost:" + port + "/w", refused + "localhost"},
           {false, "https://2130706433:" + port + "/w", refused + "127.0.0.1"},
           {false, "https://0x7f000001:" + port + "/w", refused + "127.0.0.1"},
           {false, "https://169.254.169.254/latest/meta-data/", refused + "169.254.169.254"},
           {false, "https://[::1]:" + port + "/w", refused + "::1"},
           {false, "https://nowhere-at-all/w", "HTTP error: the address's host does not resolve: nowhere-at-all"},
           {true, url("/w"), "1"},
       }) {
    allow_local(c.allow_local);
    auto source = http_source(c.url);
    source.headers = TextMap{{"Authorization", "Bearer widget-key"}};
    EXPECT_EQ(answer(execute_widget_source(source)), c.answer) << c.url;
  }
  // Only the allowed source reached the fake.
  EXPECT_EQ(server.requests_to("GET", "/w").size(), 1U);
}

TEST(WidgetSources, ToolAndStaticSources) {
  prices::reset_price_state();
  {
    auto state = prices::lock_price_state();
    state->prices["BTC"] = {50'000, 1.5, prices::price_clock().monotonic_now()};
    state->prices["ETH"] = {3'000, -2, prices::price_clock().monotonic_now()};
  }
  auto source = [](std::string type, std::optional<std::string> name = {}, std::optional<json> args = {}) {
    WidgetDataSource s;
    s.source_type = std::move(type);
    s.name = std::move(name);
    s.args = std::move(args);
    return s;
  };
  auto answer = [](const std::expected<json, std::string>& got) { return got ? *got : json(got.error()); };
  EXPECT_EQ(answer(execute_widget_source(source("tool", "crypto_prices", json{{"symbols", {"ETH"}}}))),
            prices::price_summary_text(std::vector<std::string>{"ETH"}));
  EXPECT_EQ(answer(execute_widget_source(source("tool", "crypto_prices", json{{"symbols", {"ETH", 1}}}))),
            prices::price_summary_text(std::nullopt));
  const json btc = answer(execute_widget_source(source("tool", "get_cached_price_info")));
  EXPECT_EQ(btc["symbol"], "BTC");
  EXPECT_EQ(btc["priceUsd"], 50'000.0);
  EXPECT_EQ(answer(execute_widget_source(source("tool", "get_cached_price_info", json{{"symbol", 3}})))["symbol"],
            "BTC");
  EXPECT_EQ(answer(execute_widget_source(source("tool", "get_cached_price_info", json{{"symbol", "XRP"}}))), nullptr);
  EXPECT_EQ(answer(execute_widget_source(source("tool"))), "Tool source requires 'name'");
  EXPECT_EQ(answer(execute_widget_source(source("tool", "trading_get_account"))),
            "Tool 'trading_get_account' not available as widget data source");
  auto fixed = source("static");
  EXPECT_EQ(answer(execute_widget_source(fixed)), nullptr);
  fixed.value = 42;
  EXPECT_EQ(answer(execute_widget_source(fixed)), 42);
  EXPECT_EQ(answer(execute_widget_source(source("HTTP"))), "Unknown source type: 'HTTP'");
  prices::reset_price_state();
}

}  // namespace
}  // namespace kestrune::commands::extensions

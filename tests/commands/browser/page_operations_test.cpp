// The page operations against a scripted DevTools page target: what is sent, how each failure
// reads, and that the target is closed on every ending once it exists.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "browser/chrome_launch.h"
#include "commands/browser/page_operations.h"
#include "scripted_target.h"

namespace kestrune::commands::browser {
namespace {

using nlohmann::json;
using testing::answer;
using testing::reply;
using testing::ScriptedTarget;

json evaluated(json value) { return {{"result", {{"type", "string"}, {"value", std::move(value)}}}}; }

TEST(PageOperations, AFetchNavigatesWaitsReadsAndClosesItsTarget) {
  ScriptedTarget target;
  const auto first = kestrune::browser::next_cdp_id();
  fakes::WsScript script;
  // The load event arrives before the navigation's reply: it is found parked.
  script.expect().text(reply(first)).expect().text(testing::load_event()).text(reply(first + 1, {{"frameId", "F"}}));
  script.expect().text(reply(first + 2, evaluated(R"({"title":"T","text":"body text"})"))).await_close();
  target.server.play(script);
  auto page = cdp_fetch_page_text("http://example.test/a", target.options());
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(records::to_text(*page), R"({"url":"http://example.test/a","title":"T","text":"body text"})");
  EXPECT_EQ(target.methods(), (std::vector<std::string>{"Page.enable", "Page.navigate", "Runtime.evaluate"}));
  auto record = target.server.connection(0);
  ASSERT_TRUE(record);
  const json evaluate = json::parse(record->messages[2].data);
  EXPECT_EQ(evaluate["params"]["expression"], page_text_script());
  EXPECT_EQ(evaluate["params"]["returnByValue"], true);
  EXPECT_EQ(evaluate["params"]["timeout"], 10000);
  EXPECT_EQ(json::parse(record->messages[1].data)["params"], json({{"url", "http://example.test/a"}}));
  EXPECT_EQ(target.closes(), std::vector<std::string>{"T1"});
}

// A document the page asks for once the work is done (a script's late `location=`) still meets
// the guard: the connection is kept until the page is closed.
TEST(PageOperations, TheGuardAnswersThePageUntilItIsClosed) {
  ScriptedTarget target;
  const auto first = kestrune::browser::next_cdp_id();
  fakes::WsScript script;
  answer(script, first, 3).expect().text(reply(first + 3, evaluated(R"({"title":"T","text":"x"})")));
  script.text(json{{"method", "Fetch.requestPaused"},
                   {"params", {{"requestId", "R9"}, {"request", {{"url", "http://127.0.0.1:9/late"}}}}}}
                  .dump());
  script.expect().await_close();
  target.server.play(script);
  auto options = target.options();
  std::vector<std::string> asked;
  options.guard = [&asked](const std::string& url) -> std::expected<void, std::string> {
    asked.push_back(url);
    if (url.find("127.0.0.1") != std::string::npos) return std::unexpected(std::string("local address"));
    return {};
  };
  auto page = cdp_fetch_page_text("http://example.test/", options);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->title, "T");
  EXPECT_EQ(asked, std::vector<std::string>{"http://127.0.0.1:9/late"});
  EXPECT_EQ(target.methods(),
            (std::vector<std::string>{"Fetch.enable", "Page.enable", "Page.navigate", "Runtime.evaluate", "Fetch.failRequest"}));
  auto record = target.server.connection(0);
  ASSERT_TRUE(record);
  EXPECT_EQ(json::parse(record->messages[4].data)["params"], json({{"requestId", "R9"}, {"errorReason", "BlockedByClient"}}));
  EXPECT_EQ(target.closes(), std::vector<std::string>{"T1"});
}

TEST(PageOperations, ScriptValuesThatAreNotTextOrJsonGiveAnEmptyPage) {
  for (const json& result : {json::object(), evaluated(42), evaluated("not json"), evaluated(R"({"title":7})"),
                             json{{"result", {{"type", "undefined"}}}}}) {
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    answer(script, first, 2).expect().text(reply(first + 2, result)).await_close();
    target.server.play(script);
    // No load event ever comes: the short wait runs out and the read goes on.
    auto page = cdp_fetch_page_text("about:blank", target.options());
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->title, "") << result;
    EXPECT_EQ(page->text, "") << result;
    EXPECT_EQ(target.closes().size(), 1u);
  }
}

TEST(PageOperations, AScreenshotSetsTheViewportAndDecodesThePicture) {
  ScriptedTarget target;
  const auto first = kestrune::browser::next_cdp_id();
  fakes::WsScript script;
  answer(script, first, 3).text(testing::load_event());
  script.expect().text(reply(first + 3, {{"data", testing::kPngBase64}})).await_close();
  target.server.play(script);
  auto png = cdp_screenshot_url("http://example.test/", target.options());
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->substr(1, 3), "PNG");
  EXPECT_EQ(target.methods(), (std::vector<std::string>{"Emulation.setDeviceMetricsOverride", "Page.enable",
                                                        "Page.navigate", "Page.captureScreenshot"}));
  auto record = target.server.connection(0);
  EXPECT_EQ(json::parse(record->messages[0].data)["params"].dump(),
            R"({"deviceScaleFactor":1,"height":800,"mobile":false,"width":1280})");
  EXPECT_EQ(json::parse(record->messages[3].data)["params"].dump(), R"({"captureBeyondViewport":false,"format":"png"})");
  EXPECT_EQ(target.closes(), std::vector<std::string>{"T1"});
}

TEST(PageOperations, CapturesWithoutDataOrWithBadBase64FailWithTheirTexts) {
  struct Case {
    json result;
    std::string error;
  };
  for (const auto& [result, error] : std::vector<Case>{
           {json::object(), "no screenshot data in CDP response"},
           {{{"data", 5}}, "no screenshot data in CDP response"},
           {{{"data", "!!!!"}}, "base64 decode screenshot: Invalid symbol 33, offset 0."},
       }) {
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    answer(script, first, 3).expect().text(reply(first + 3, result)).await_close();
    target.server.play(script);
    auto png = cdp_screenshot_url("http://example.test/", target.options());
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), error);
    EXPECT_EQ(target.closes(), std::vector<std::string>{"T1"});
  }
}

TEST(PageOperations, DevToolsFailuresPassUnchangedAndStillCloseTheTarget) {
  {
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    script.expect().text(json{{"id", first}, {"error", {{"code", -32000}, {"message", "no"}}}}.dump()).await_close();
    target.server.play(script);
    auto page = cdp_fetch_page_text("http://example.test/", target.options());
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), R"(CDP error from Page.enable: {"code":-32000,"message":"no"})");
    EXPECT_EQ(target.closes(), std::vector<std::string>{"T1"});
  }
  {
    // The socket goes away mid-operation.
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    answer(script, first, 1).expect().close();
    target.server.play(script);
    auto png = cdp_screenshot_url("http://example.test/", target.options());
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), "CDP WebSocket closed");
    EXPECT_EQ(target.closes(), std::vector<std::string>{"T1"});
  }
  {
    // The socket cannot be opened: the target was made, so it is closed.
    ScriptedTarget target;
    target.server.play(fakes::WsScript().refuse(500));
    auto page = cdp_fetch_page_text("http://example.test/", target.options());
    ASSERT_FALSE(page);
    EXPECT_TRUE(page.error().starts_with("CDP connect: ")) << page.error();
    EXPECT_EQ(target.closes(), std::vector<std::string>{"T1"});
  }
  {
    // No target, nothing to close.
    ScriptedTarget target;
    target.open_error = "Chrome launched but CDP port didn't respond in time.";
    auto png = cdp_screenshot_url("http://example.test/", target.options());
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), target.open_error);
    EXPECT_TRUE(target.closes().empty());
    EXPECT_EQ(target.server.connection_count(), 0u);
  }
}

TEST(PageOperations, TextIsCutToTwelveThousandBytesAtACharacterBoundary) {
  const std::string ascii(12'000, 'a');
  EXPECT_EQ(limit_page_text(ascii), ascii);
  std::string three_byte;
  for (int i = 0; i < 12'000; ++i) three_byte += "\u4e2d";
  std::string expected;
  for (int i = 0; i < 4'000; ++i) expected += "\u4e2d";
  EXPECT_EQ(limit_page_text(three_byte), expected + "\n\n[\u2026 truncated \u2014 36000 chars total]");
  // A two-byte character across the limit is left out whole.
  const std::string straddling = std::string(11'999, 'a') + "\u00e9" + "b";
  EXPECT_EQ(limit_page_text(straddling), std::string(11'999, 'a') + "\n\n[\u2026 truncated \u2014 12002 chars total]");
}

// Answers one request on a loopback port with `reply`, whatever it asks: the browser takes a PUT
// without a body, which the usual fake waits on for one.
class OneAnswer {
 public:
  explicit OneAnswer(std::string reply) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this, reply = std::move(reply)] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[1024];
      while (!request.contains("\r\n\r\n")) {
        const auto got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      (void)!::write(connection, reply.data(), reply.size());
      ::close(connection);
    });
  }
  ~OneAnswer() {
    server_.join();
    ::close(listener_);
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread server_;
};

// A page where the DevTools endpoint's JSON was expected says its status and that the answer was
// not understood, never the parser's text.
TEST(PageOperations, ANewTargetsPageWhereJsonWasExpectedIsNotUnderstood) {
  const std::string page = "<!doctype html><html>Not DevTools</html>";
  OneAnswer devtools("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                     "\r\nConnection: close\r\n\r\n" + page);
  EXPECT_EQ(kestrune::browser::cdp_new_target({devtools.base_url()}).error(),
            "CDP /json/new parse: 200 OK: the answer was not understood (an HTML page)");
}

}  // namespace
}  // namespace kestrune::commands::browser

/*
 * Plays sign-in callbacks over real loopback sockets: a background task waits on a bound listener
 * while the test visits the port as the browser. start_google and start_apple return the port and
 * a future, browser_visit gives back the raw answer, and outcome.get() then yields the code or
 * token, or the error text. The port is bound before the task starts, so the test knows it at
 * once.
 */
#include "commands/auth/callback_waits.h"

#include <gtest/gtest.h>

#include <future>

#include "commands/auth/base64url.h"
#include "commands/auth/callback_pages.h"
#include "commands/auth/browser_stand_in.h"

namespace kestrune::commands::auth {
namespace {

using namespace std::chrono_literals;
using testing::browser_visit;

// Limits a loaded machine's browser stand-in keeps; the tests of a limit running out set a short one.
CallbackLimits quick_limits() { return CallbackLimits{.wait = 20s, .read = 10s, .icon_url = "https://site/i.webp"}; }

// A future from std::async waits for its task when destroyed, so a test that stops early still
// ends only when the wait does.
struct GoogleWait {
  std::uint16_t port;
  std::future<std::expected<std::string, std::string>> outcome;
};

GoogleWait start_google(const std::string& state, CallbackLimits limits = quick_limits()) {
  auto listener = LoopbackListener::bind();
  EXPECT_TRUE(listener) << listener.error();
  // Read now, since the listener is moved into the task below.
  const auto port = listener->port();
  EXPECT_EQ(listener->redirect_uri(), "http://127.0.0.1:" + std::to_string(port));
  // The task owns the listener and has copies of state and limits, so nothing refers back to this
  // function. mutable lets it move the listener on into the wait.
  return {port, std::async(std::launch::async, [listener = std::move(*listener), state, limits]() mutable {
            return wait_for_google_callback(std::move(listener), state, limits);
          })};
}

TEST(GoogleCallback, AcceptsTheCodeWithTheStateSentEvenInPieces) {
  auto wait = start_google("S");
  // The cuts fall inside scope's value and before the closing blank line, so the wait has to join
  // the pieces before it reads the state.
  const std::string answer =
      browser_visit(wait.port, {"GET /?code=4%2F0Ab&scope=em", "ail&state=S HTTP/1.1\r\nHost: 127.0.0.1\r\n", "\r\n"});
  auto code = wait.outcome.get();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, "4/0Ab");
  EXPECT_EQ(answer, success_answer("https://site/i.webp", kGoogleSuccessHeading));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html>"));
  EXPECT_NE(answer.find("<img class='logo' src='https://site/i.webp' alt='Kestrune'/><h2>Signed in successfully!</h2>"),
            std::string::npos);
}

TEST(GoogleCallback, RefusesWhatIsNotItsCodeAndSaysWhy) {
  struct Case {
    std::vector<std::string> pieces;
    std::string error;
  };
  // A missing state is refused like a wrong one. The browser's own error is passed on when it
  // comes with the right state, and a POST gets the bare message.
  const Case cases[] = {
      {{"GET /?code=x&state=other HTTP/1.1\r\n\r\n"},
       "No authorization code in callback: the state does not match this sign-in"},
      {{"GET /?code=x HTTP/1.1\r\n\r\n"}, "No authorization code in callback: the state does not match this sign-in"},
      {{"GET /?error=access_denied&state=S HTTP/1.1\r\n\r\n"}, "No authorization code in callback: access_denied"},
      {{"POST /?code=x&state=S HTTP/1.1\r\n\r\n"}, "No authorization code in callback"},
      {{}, "No authorization code in callback"},  // connects and closes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto wait = start_google("S");
    const std::string answer = browser_visit(wait.port, c.pieces);
    auto code = wait.outcome.get();
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error(), c.error);
    if (!c.pieces.empty()) {
      EXPECT_EQ(answer, kGoogleFailureAnswer);
      EXPECT_EQ(answer.size(), 143u);
    }
  }
}

TEST(GoogleCallback, TimesOutWithoutABrowserAndClosesThePort) {
  CallbackLimits limits = quick_limits();
  limits.wait = 300ms;
  auto wait = start_google("S", limits);
  auto code = wait.outcome.get();
  ASSERT_FALSE(code);
  // The text is fixed: it says 120s although the limit here is 300 ms.
  EXPECT_EQ(code.error(), "Google Sign-In timed out (120s). Please try again.");
  // The listener went with the finished wait, so a new connection is refused.
  EXPECT_EQ(browser_visit(wait.port, {"GET / HTTP/1.1\r\n\r\n"}), "<no connection>");
}

TEST(GoogleCallback, ASilentConnectionIsGivenUpAfterTheReadTimeOut) {
  CallbackLimits limits = quick_limits();
  limits.read = 300ms;
  auto wait = start_google("S", limits);
  std::promise<void> done;
  std::thread silent([&] {
    // Connect and send nothing, holding the socket open past the read time-out.
    browser_visit(wait.port, {""});
    done.set_value();
  });
  auto code = wait.outcome.get();
  silent.join();
  ASSERT_FALSE(code);
  // Not the time-out text: the 300 ms read limit ends this long before the 20 s wait.
  EXPECT_EQ(code.error(), "No authorization code in callback");
}

// Three parts joined by dots, the first two base64url JSON, with the nonce among the claims of the
// second.
std::string token_with_nonce(const std::string& nonce) {
  return base64url_encode(std::string(R"({"alg":"RS256"})")) + "." +
         base64url_encode(std::string(R"({"iss":"https://appleid.apple.com","nonce":")") + nonce + "\"}") + ".sig";
}

struct AppleWait {
  std::uint16_t port;
  std::future<std::expected<std::string, std::string>> outcome;
};

AppleWait start_apple(const std::string& state, const std::string& nonce) {
  auto listener = LoopbackListener::bind();
  EXPECT_TRUE(listener);
  const auto port = listener->port();
  return {port, std::async(std::launch::async, [listener = std::move(*listener), state, nonce]() mutable {
            return apple_auth_callback_page(std::move(listener), state, nonce, quick_limits());
          })};
}

std::string form_post(const std::string& body) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(AppleCallback, AnswersProbesThenTakesTheFormPostInPieces) {
  auto wait = start_apple("S", "N");
  // Three stray visits come before the post on the same wait: the icon request gets a no-content
  // answer, the other two get none, and the wait goes on.
  EXPECT_EQ(browser_visit(wait.port, {"GET /favicon.ico HTTP/1.1\r\n\r\n"}), kNoContentAnswer);
  EXPECT_EQ(browser_visit(wait.port, {"OPTIONS / HTTP/1.1\r\n\r\n"}), "");
  EXPECT_EQ(browser_visit(wait.port, {}), "");
  const std::string token = token_with_nonce("N");
  const std::string post = form_post("code=c&id_token=" + token + "&state=S&user=%7B%7D");
  // The 4 skips the blank line, so the first piece is exactly the head; then come 10 bytes of the
  // body and the rest.
  const std::size_t cut = post.find("\r\n\r\n") + 4;
  const std::string answer = browser_visit(wait.port, {post.substr(0, cut), post.substr(cut, 10), post.substr(cut + 10)});
  auto id_token = wait.outcome.get();
  ASSERT_TRUE(id_token) << id_token.error();
  EXPECT_EQ(*id_token, token);
  EXPECT_NE(answer.find("<h2>Signed in with Apple!</h2>"), std::string::npos);
}

TEST(AppleCallback, RefusesPostsThatFailTheChecks) {
  const std::string good = token_with_nonce("N");
  struct Case {
    std::string body;
    std::string error;
  };
  // State and nonce are each tested with the other one right. An empty or two-part token counts as
  // present and fails the nonce check, while a post with no id_token gets the bare message.
  const Case cases[] = {
      {"id_token=" + good + "&state=other", "No id_token in Apple callback: the state does not match this sign-in"},
      {"id_token=" + good, "No id_token in Apple callback: the state does not match this sign-in"},
      {"id_token=" + token_with_nonce("X") + "&state=S",
       "No id_token in Apple callback: the ID token does not carry this sign-in's nonce"},
      {"id_token=&state=S", "No id_token in Apple callback: the ID token does not carry this sign-in's nonce"},
      {"id_token=a.b&state=S", "No id_token in Apple callback: the ID token does not carry this sign-in's nonce"},
      {"state=S", "No id_token in Apple callback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto wait = start_apple("S", "N");
    const std::string answer = browser_visit(wait.port, {form_post(c.body)});
    auto id_token = wait.outcome.get();
    ASSERT_FALSE(id_token);
    EXPECT_EQ(id_token.error(), c.error);
    EXPECT_EQ(answer, kAppleFailureAnswer);
    EXPECT_EQ(answer.size(), 144u);
  }
}

TEST(AppleCallback, NonceCheckReadsOnlyTheClaim) {
  EXPECT_TRUE(id_token_carries_nonce(token_with_nonce("N"), "N"));
  // A fourth part, a nonce that is a number rather than text, and claims that are no object all
  // fail.
  EXPECT_FALSE(id_token_carries_nonce(token_with_nonce("N") + ".x", "N"));
  EXPECT_FALSE(id_token_carries_nonce("a." + base64url_encode(std::string(R"({"nonce":5})")) + ".c", "5"));
  EXPECT_FALSE(id_token_carries_nonce("a." + base64url_encode(std::string("[1]")) + ".c", "N"));
}

}  // namespace
}  // namespace kestrune::commands::auth

#include "commands/auth/sign_in_flows.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/account_shell.h"
#include "commands/auth/base64url.h"
#include "commands/auth/browser_stand_in.h"
#include "commands/auth/pkce.h"
#include "commands/auth/url_codec.h"
#include "fakes/fake_server.h"

namespace kestrune::commands::auth {
namespace {

using namespace std::chrono_literals;
using fakes::FakeServer;
using fakes::Reply;
using nlohmann::json;
using testing::browser_visit;
using testing::query_value;
using testing::redirect_port;

// The pieces of a form body, decoded.
std::map<std::string, std::string> form_fields(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    const auto end = std::min(body.find('&', start), body.size());
    const std::string pair = body.substr(start, end - start);
    const auto eq = pair.find('=');
    fields[pair.substr(0, eq)] = percent_decode(pair.substr(eq + 1));
    start = end + 1;
  }
  return fields;
}

// A browser that follows the authorization address back to the loopback port.
struct Browser {
  std::string opened;  // the authorization address
  std::string answer;  // the page the callback wrote
  std::thread visit;

  ~Browser() {
    if (visit.joinable()) visit.join();
  }
};

class SignInFlows : public ::testing::Test {
 protected:
  SignInServices services(std::function<std::vector<std::string>(const std::string& url)> request_for) {
    SignInServices s;
    s.settings.google_client_id = "client-id.apps.example";
    s.settings.google_client_secret = "built-in-secret";
    s.settings.apple_services_id = "com.example.kestrune.signin";
    s.settings.service_origin = service_.base_url();
    s.settings.site_origin = "https://site.example";
    s.settings.google_authorize_url = "https://accounts.example/o/oauth2/v2/auth";
    s.settings.google_token_url = google_.base_url() + "/token";
    s.settings.apple_authorize_url = "https://appleid.example/auth/authorize";
    // Limits a loaded machine keeps; a case of a request that never gets its answer sets a short one.
    s.limits.wait = 20s;
    s.limits.read = 10s;
    s.request_timeout = 10s;
    s.open_url = [this, request_for](const std::string& url) -> std::expected<void, std::string> {
      browser_.opened = url;
      browser_.visit = std::thread([this, url, request_for] {
        browser_.answer = browser_visit(redirect_port(url), request_for(url));
      });
      return {};
    };
    return s;
  }

  static std::vector<std::string> google_redirect(const std::string& url, const std::string& code = "4/0Ab") {
    return {"GET /?code=" + percent_encode(code) + "&scope=email&state=" + query_value(url, "state") +
                " HTTP/1.1\r\n",
            "Host: 127.0.0.1\r\n\r\n"};
  }

  FakeServer google_;
  FakeServer service_;
  Browser browser_;
};

const std::string kServiceAnswer =
    R"({"session_token":"sess","email":"me@example.com","key_prefix":"tai_ab","api_key":"tai_abcdef",)"
    R"("plan":"pro","credit_usd":12.5,"subscription_status":"active","is_new_user":false})";

TEST_F(SignInFlows, GoogleExchangesTheCodeAndPresentsTheIdToken) {
  google_.on("POST", "/token", Reply::json(200, R"({"access_token":"at","id_token":"idt","expires_in":3599})"));
  service_.on("POST", "/tai/v1/auth/google", Reply::json(200, kServiceAnswer));
  auto session = google_auth_start(services([](const std::string& url) { return google_redirect(url); }));
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(records::to_text(*session),
            R"({"sessionToken":"sess","email":"me@example.com","keyPrefix":"tai_ab","apiKey":"tai_abcdef",)"
            R"("plan":"pro","creditUsd":"12.50","subscriptionStatus":"active","isNewUser":false})");

  const std::string& url = browser_.opened;
  EXPECT_TRUE(url.starts_with("https://accounts.example/o/oauth2/v2/auth?client_id=client-id.apps.example&"
                              "redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
      << url;
  EXPECT_NE(url.find("&response_type=code&scope=email%20profile%20openid&code_challenge="), std::string::npos);
  EXPECT_TRUE(url.ends_with("&access_type=offline&prompt=consent")) << url;
  EXPECT_EQ(query_value(url, "state").size(), 22u);
  browser_.visit.join();  // the browser has read the whole page
  EXPECT_NE(browser_.answer.find("<h2>Signed in successfully!</h2>"), std::string::npos);
  EXPECT_NE(browser_.answer.find("src='https://site.example/app-icon-160.webp'"), std::string::npos);

  const auto token_requests = google_.requests_to("POST", "/token");
  ASSERT_EQ(token_requests.size(), 1u);
  EXPECT_EQ(token_requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  auto fields = form_fields(token_requests[0].body);
  EXPECT_EQ(fields["client_id"], "client-id.apps.example");
  EXPECT_EQ(fields["client_secret"], "built-in-secret");
  EXPECT_EQ(fields["code"], "4/0Ab");
  EXPECT_EQ(fields["grant_type"], "authorization_code");
  EXPECT_EQ(fields["redirect_uri"], "http://127.0.0.1:" + std::to_string(redirect_port(url)));
  EXPECT_EQ(pkce_challenge(fields["code_verifier"]), query_value(url, "code_challenge"));
  EXPECT_TRUE(token_requests[0].body.starts_with("client_id=")) << token_requests[0].body;

  const auto service_requests = service_.requests_to("POST", "/tai/v1/auth/google");
  ASSERT_EQ(service_requests.size(), 1u);
  EXPECT_EQ(json::parse(service_requests[0].body), json({{"id_token", "idt"}}));
  EXPECT_FALSE(service_requests[0].header("Authorization"));
}

TEST_F(SignInFlows, GoogleTokenAnswersDecideTheOutcome) {
  struct Case {
    Reply token_answer;
    std::string error;  // empty: the flow goes on to the service and succeeds
    std::chrono::milliseconds request_timeout = 10s;
  };
  const Case cases[] = {
      {Reply::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})"),
       "Google token exchange failed: invalid_grant \u2014 Bad Request"},
      {Reply::json(400, R"({"error":"invalid_grant"})"), "Google token exchange failed: invalid_grant \u2014 "},
      {Reply::json(200, R"({"error":"x","id_token":"idt"})"), "Google token exchange failed: x \u2014 "},
      {Reply::json(200, R"({"access_token":"at"})"), "No id_token in Google response"},
      {Reply::json(400, R"({"id_token":"idt"})"), ""},
      // What is not the record says its status and that it was not understood, never the decoder's words.
      {Reply::text(502, "<html>Bad gateway</html>", "text/html"),
       "Token exchange parse failed: 502 Bad Gateway: the answer was not understood (an HTML page)"},
      {Reply::text(200, ""), "Token exchange parse failed: 200 OK: the answer was not understood (an empty body)"},
      {Reply::json(200, R"({"id_token":5})"),
       "Token exchange parse failed: 200 OK: the answer was not understood (unexpected JSON)"},
      // The answer comes long after the limit, or when the fake stops.
      {Reply::json(200, R"({"id_token":"idt"})").after(2min), "Token exchange request failed: ", 300ms},
      {Reply::json(200, R"({"id_token":"idt","padding":")" + std::string(4096, 'x') + "\"}").cut(),
       "Token exchange parse failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FakeServer google;
    FakeServer service;
    google.on("POST", "/token", c.token_answer);
    service.on("POST", "/tai/v1/auth/google", Reply::json(200, "{}"));
    SignInServices s = services([](const std::string& url) { return google_redirect(url); });
    s.settings.google_token_url = google.base_url() + "/token";
    s.settings.service_origin = service.base_url();
    s.request_timeout = c.request_timeout;
    auto session = google_auth_start(s);
    if (browser_.visit.joinable()) browser_.visit.join();
    if (c.error.empty()) {
      ASSERT_TRUE(session) << session.error();
      EXPECT_EQ(session->plan, "free");
    } else {
      ASSERT_FALSE(session);
      if (c.error.ends_with(": ")) {
        EXPECT_TRUE(session.error().starts_with(c.error)) << session.error();
      } else {
        EXPECT_EQ(session.error(), c.error);
      }
      EXPECT_TRUE(service.requests().empty());
    }
  }
}

TEST_F(SignInFlows, GoogleServiceAnswersDecideTheOutcome) {
  google_.on("POST", "/token", Reply::json(200, R"({"id_token":"idt"})"));
  service_.on("POST", "/tai/v1/auth/google",
              {Reply::json(403, R"({"error":"account suspended","api_key":"tai_x"})"), Reply::text(200, "not json"),
               Reply::json(200, R"("ok")"), Reply::json(200, "{}").after(2min)});
  const auto redirect = [](const std::string& url) { return google_redirect(url); };
  auto refused = google_auth_start(services(redirect));
  browser_.visit.join();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Authentication failed: account suspended");
  auto garbled = google_auth_start(services(redirect));
  browser_.visit.join();
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error(), "Proxy auth parse failed: 200 OK: the answer was not understood (not JSON)");
  auto listed = google_auth_start(services(redirect));
  browser_.visit.join();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "Proxy auth parse failed: 200 OK: the answer was not understood (unexpected JSON)");
  // Time for the token exchange on a loaded machine; the service's answer comes long after it.
  auto quick = services(redirect);
  quick.request_timeout = 2s;
  auto slow = google_auth_start(quick);
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().starts_with("Proxy auth request failed: ")) << slow.error();
}

TEST_F(SignInFlows, GoogleRefusesARedirectWithAnotherStateBeforeAnyRequest) {
  auto session = google_auth_start(services([](const std::string&) {
    return std::vector<std::string>{"GET /?code=stolen&state=forged HTTP/1.1\r\n\r\n"};
  }));
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "No authorization code in callback: the state does not match this sign-in");
  browser_.visit.join();
  EXPECT_TRUE(browser_.answer.starts_with("HTTP/1.1 400 Bad Request"));
  EXPECT_TRUE(google_.requests().empty());
}

TEST_F(SignInFlows, AnOpenerFailureClosesThePort) {
  SignInServices s = services([](const std::string&) { return std::vector<std::string>{}; });
  std::uint16_t port = 0;
  s.open_url = [&port](const std::string& url) -> std::expected<void, std::string> {
    port = redirect_port(url);
    return std::unexpected(std::string("no desktop"));
  };
  auto session = google_auth_start(s);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "Failed to open browser: no desktop");
  EXPECT_EQ(browser_visit(port, {"GET / HTTP/1.1\r\n\r\n"}), "<no connection>");
  auto apple = apple_auth_start(s);
  ASSERT_FALSE(apple);
  EXPECT_EQ(apple.error(), "Failed to open browser: no desktop");
}

std::string token_with_nonce(const std::string& nonce) {
  return base64url_encode(std::string(R"({"alg":"ES256"})")) + "." +
         base64url_encode(std::string(R"({"nonce":")") + nonce + "\"}") + ".signature";
}

std::string apple_post(const std::string& url, const std::string& nonce) {
  const std::string body = "state=" + query_value(url, "state") + "&code=c&id_token=" + token_with_nonce(nonce);
  return "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(SignInFlows, AppleTakesTheFormPostAfterAProbe) {
  service_.on("POST", "/tai/v1/auth/apple", Reply::json(200, kServiceAnswer));
  SignInServices s = services([](const std::string&) { return std::vector<std::string>{}; });
  std::string token;
  s.open_url = [this, &token](const std::string& url) -> std::expected<void, std::string> {
    browser_.opened = url;
    browser_.visit = std::thread([this, url, &token] {
      EXPECT_EQ(browser_visit(redirect_port(url), {"GET /favicon.ico HTTP/1.1\r\n\r\n"}), "HTTP/1.1 204 No Content\r\n\r\n");
      const std::string post = apple_post(url, query_value(url, "nonce"));
      token = post.substr(post.find("id_token=") + 9);
      const auto split = post.find("\r\n\r\n") + 4;
      browser_.answer = browser_visit(redirect_port(url), {post.substr(0, split), post.substr(split)});
    });
    return {};
  };
  auto session = apple_auth_start(s);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->api_key, "tai_abcdef");
  const std::string& url = browser_.opened;
  EXPECT_TRUE(url.starts_with("https://appleid.example/auth/authorize?client_id=com.example.kestrune.signin&"
                              "redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
  EXPECT_NE(url.find("&response_type=code%20id_token&response_mode=form_post&scope=name%20email&state="),
            std::string::npos);
  EXPECT_EQ(query_value(url, "nonce").size(), 22u);
  browser_.visit.join();
  EXPECT_NE(browser_.answer.find("<h2>Signed in with Apple!</h2>"), std::string::npos);
  const auto requests = service_.requests_to("POST", "/tai/v1/auth/apple");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(json::parse(requests[0].body), json({{"id_token", token}}));
}

TEST_F(SignInFlows, AppleRefusesATokenWithAnotherNonce) {
  auto session =
      apple_auth_start(services([](const std::string& url) { return std::vector<std::string>{apple_post(url, "x")}; }));
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "No id_token in Apple callback: the ID token does not carry this sign-in's nonce");
  EXPECT_TRUE(service_.requests().empty());
}

// The decoder's words stay out of the text: a service answer of the wrong kind, or a page, says
// its status and that it was not understood.
TEST_F(SignInFlows, AppleAnswerOfTheWrongKindIsNotUnderstood) {
  service_.on("POST", "/tai/v1/auth/apple",
              {Reply::json(200, R"("ok")"), Reply::text(403, "<html>Forbidden</html>", "text/html")});
  auto session = apple_auth_start(
      services([](const std::string& url) { return std::vector<std::string>{apple_post(url, query_value(url, "nonce"))}; }));
  if (browser_.visit.joinable()) browser_.visit.join();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "Proxy auth parse failed: 200 OK: the answer was not understood (unexpected JSON)");
  auto paged = apple_auth_start(
      services([](const std::string& url) { return std::vector<std::string>{apple_post(url, query_value(url, "nonce"))}; }));
  if (browser_.visit.joinable()) browser_.visit.join();
  ASSERT_FALSE(paged);
  EXPECT_EQ(paged.error(), "Proxy auth parse failed: 403 Forbidden: the answer was not understood (an HTML page)");
}

TEST_F(SignInFlows, CommandsAnswerThroughTheShell) {
  google_.on("POST", "/token", Reply::json(200, R"({"id_token":"idt"})"));
  service_.on("POST", "/tai/v1/auth/google", Reply::json(200, R"({"token":"t"})"));
  auto registered = std::make_shared<SignInServices>(services([](const std::string& url) { return google_redirect(url); }));
  auto app = testing::make_account_shell([registered](shell::AppHandle& handle) { handle.manage(registered); });
  auto reply = app.invoke("google_auth_start");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json)["sessionToken"], "t");
  EXPECT_TRUE(app.shell->events().empty());
  EXPECT_FALSE(app.state->tai_api_key->get()) << "a sign-in stores no key";
}

}  // namespace
}  // namespace kestrune::commands::auth

// The retrying POST and GET, the single request and the failed-reply reader, against a fake.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "service_fixture.h"
#include "trellion/sdk/request.h"

namespace trellion::sdk {
namespace {

using namespace std::chrono_literals;
using kestrune::fakes::Reply;
using testing::ServiceFixture;

// Accepts one JSON object; otherwise the parser's message.
std::optional<std::string> object_decoder(std::string_view body) {
  // An empty result means the body was accepted and a text means it was refused. `parse` throws on
  // malformed or empty input, and the catch turns that into the refusal text, so no exception
  // reaches the request code.
  try {
    auto value = nlohmann::json::parse(body);
    // Catches bodies that are valid JSON of another shape, such as `[1,2]`, which the errors
    // report apart from text that is not JSON at all.
    if (!value.is_object()) return std::string("invalid type: expected an object");
    return std::nullopt;
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  }
}

// Adds the request id header only when one is given; without it, error texts carry no
// `(request_id=...)` part.
Reply reply(int status, std::string body, std::string request_id = "") {
  Reply r = Reply::json(status, std::move(body));
  if (!request_id.empty()) r.header("X-TAI-Request-Id", request_id);
  return r;
}

TEST(RetryingPost, GivesUpAfterFourOverloadedReplies) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat",
              {reply(503, "busy 1", "r-1"), reply(503, "busy 2", "r-2"), reply(503, "busy 3", "r-3"),
               reply(503, R"({"error":{"code":"overloaded","message":"still busy"}})", "r-4")});

  auto result = post_text_with_retry(f.client, "/tai/v1/chat", R"({"model":"m"})", object_decoder);

  ASSERT_FALSE(result);
  // The error comes from the last reply alone: its id is r-4, and the code from its body stands
  // where the reason phrase would otherwise be.
  EXPECT_EQ(result.error().text(), "tai: 503 overloaded: still busy (request_id=r-4)");
  EXPECT_EQ(f.server.requests_to("POST", "/tai/v1/chat").size(), 4u);
  // One first attempt and three retries give four requests but three waits, each twice the one
  // before. Nothing is waited for after the last reply.
  EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
  // Each retry writes two lines, the reason and then the delay. The fourth reply writes none,
  // because no retry follows it, so four replies give six lines.
  EXPECT_EQ(f.lines, (std::vector<std::string>{
                         "[sdk] POST /tai/v1/chat returned 503 Service Unavailable, will retry",
                         "[sdk] Retry 1/3 for POST /tai/v1/chat in 500ms",
                         "[sdk] POST /tai/v1/chat returned 503 Service Unavailable, will retry",
                         "[sdk] Retry 2/3 for POST /tai/v1/chat in 1000ms",
                         "[sdk] POST /tai/v1/chat returned 503 Service Unavailable, will retry",
                         "[sdk] Retry 3/3 for POST /tai/v1/chat in 2000ms",
                     }));
  for (const auto& request : f.server.requests()) {
    EXPECT_EQ(request.body, R"({"model":"m"})");  // the same bytes on every attempt
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("X-API-Key"), "test-key");
  }
}

TEST(RetryingPost, ReturnsTheReplyOfALaterAttempt) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat",
              {reply(502, "bad gateway"),
               reply(200, R"({"id":"c1"})", "r-ok").header("X-TAI-Cost-Ticks", "+17").header("X-TAI-Model", "m-2")});
  auto meta = post_text_with_retry(f.client, "/tai/v1/chat", "{}", object_decoder);
  ASSERT_TRUE(meta) << meta.error().text();
  // The metadata is read from the headers of the reply that succeeded, not from the 502 before it.
  EXPECT_EQ(meta->request_id, "r-ok");
  // The header says "+17"; a leading plus sign is accepted.
  EXPECT_EQ(meta->cost_ticks, 17);
  EXPECT_EQ(meta->model, "m-2");
  EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{500ms}));
  EXPECT_EQ(f.lines, (std::vector<std::string>{"[sdk] POST /tai/v1/chat returned 502 Bad Gateway, will retry",
                                               "[sdk] Retry 1/3 for POST /tai/v1/chat in 500ms"}));
}

TEST(RetryingPost, NeverRepeatsAContentRefusal) {
  ServiceFixture f;
  // The code in the body marks this 429 as permanent, so the first reply ends the call, with one
  // line saying why there is no retry.
  f.server.on("POST", "/tai/v1/images/generate",
              reply(429, R"({"error":{"code":"content_policy","message":"refused"}})", "r-p"));
  auto result = post_text_with_retry(f.client, "/tai/v1/images/generate", "{}", object_decoder);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "tai: 429 content_policy: refused (request_id=r-p)");
  EXPECT_EQ(f.server.requests().size(), 1u);
  EXPECT_EQ(f.lines, (std::vector<std::string>{
                         "[sdk] POST /tai/v1/images/generate returned 429 Too Many Requests but error is permanent, "
                         "not retrying"}));
}

TEST(RetryingPost, AnswersOtherFailuresAtOnceWithoutALine) {
  // 500 and 599 are not retried although they are server errors. The body holds wording that marks
  // a 429 as permanent, yet no line is written, since these statuses are not candidates for a
  // retry in the first place. A fresh fixture per status keeps the request count at 1.
  for (int status : {500, 400, 401, 404, 599}) {
    ServiceFixture f;
    f.server.on("POST", "/p", reply(status, "content_policy says status 400 rejected", "r-x"));
    auto result = post_text_with_retry(f.client, "/p", "{}", object_decoder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Error::Kind::Api);
    EXPECT_EQ(result.error().status, status);
    EXPECT_EQ(result.error().request_id, "r-x");
    EXPECT_EQ(f.server.requests().size(), 1u) << status;
    EXPECT_TRUE(f.lines.empty()) << status;
  }
}

// A refusal that echoes the key the client sends (in its message, its code or a body that is no
// error record) never shows it, on every road a reply is read on.
TEST(FailedReplies, NeverShowTheKeyTheyEcho) {
  struct Case {
    const char* name;
    Reply reply;
    std::string text;
  };
  // The fixture's client sends "test-key" as its key. The first row hides it inside a longer code
  // as well: `bad_key_test-key` becomes `bad_key_***`. In the second the raw body serves as the
  // message, and in the third, which has no code, the reason phrase takes its place.
  const Case cases[] = {
      {"message and code", reply(401, R"({"error":{"code":"bad_key_test-key","message":"key test-key is not valid"}})", "r-1"),
       "tai: 401 bad_key_***: key *** is not valid (request_id=r-1)"},
      {"a body that is no error record", reply(403, "no plan for test-key"), "tai: 403 Forbidden: no plan for ***"},
      {"a permanent refusal not retried", reply(429, R"({"error":{"message":"content_policy: test-key"}})"),
       "tai: 429 Too Many Requests: content_policy: ***"},
  };
  using Road = std::function<std::optional<Error>(const TrellionClient&)>;
  // The four calls return different result types, so each is wrapped to give just its error. An
  // unexpected success becomes an empty optional, which the assertion in the loop reports.
  const std::pair<const char*, Road> roads[] = {
      {"post", [](const TrellionClient& c) -> std::optional<Error> {
         auto r = post_text_with_retry(c, "/r", "{}", object_decoder);
         return r ? std::nullopt : std::optional(r.error());
       }},
      {"get", [](const TrellionClient& c) -> std::optional<Error> {
         auto r = get_text_with_retry(c, "/r", object_decoder);
         return r ? std::nullopt : std::optional(r.error());
       }},
      {"once", [](const TrellionClient& c) -> std::optional<Error> {
         auto r = send_once(c, "POST", "/r", SingleBody{"{}", {}}, object_decoder);
         return r ? std::nullopt : std::optional(r.error());
       }},
      {"stream", [](const TrellionClient& c) -> std::optional<Error> {
         auto r = open_event_stream(c, "/r", "{}");
         return r ? std::nullopt : std::optional(r.error());
       }},
  };
  for (const auto& c : cases) {
    for (const auto& [road, call] : roads) {
      SCOPED_TRACE(std::string(c.name) + " on " + road);
      ServiceFixture f;
      // The reply is registered under both methods because the road decides which one is used.
      f.server.on("POST", "/r", c.reply);
      f.server.on("GET", "/r", c.reply);
      const auto error = call(f.client);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->text(), c.text);
    }
  }
  // The preview of a 2xx body that does not decode leaves the key out too.
  ServiceFixture f;
  // A valid JSON array, so `object_decoder` refuses it and the body reaches the logged preview.
  f.server.on("POST", "/r", reply(200, "[\"test-key\"]"));
  ASSERT_FALSE(post_text_with_retry(f.client, "/r", "{}", object_decoder));
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_NE(f.lines[0].find("body preview: [\"***\"]"), std::string::npos) << f.lines[0];
}

TEST(RetryingPost, ReportsTransportFailuresAtOnce) {
  ServiceFixture f;
  // The reply is held back for 3 seconds while the client gives up after 200 milliseconds.
  f.server.on("POST", "/slow", reply(200, "{}").after(3s));
  auto slow_client = f.make_client("k", 200ms);
  auto timed_out = post_text_with_retry(slow_client, "/slow", "{}", object_decoder);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, Error::Kind::Http);
  EXPECT_TRUE(timed_out.error().text().starts_with("tai: http error: "));

  // The status is 200 but the body breaks off, so this counts as a failed transfer (Http) and not
  // as a body that would not decode (Json).
  f.server.on("POST", "/cut", reply(200, R"({"a":"long enough to cut"})").cut());
  auto cut = post_text_with_retry(f.client, "/cut", "{}", object_decoder);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, Error::Kind::Http);

  ClientConfig config;
  // Port 1 on the local machine stands for an address where no server listens, so connecting
  // fails.
  config.base_url = "http://127.0.0.1:1";
  auto refused_client = make_trellion_client(config).value();
  auto refused = post_text_with_retry(refused_client, "/x", "{}", object_decoder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Error::Kind::Http);
  EXPECT_TRUE(f.lines.empty());
  // Transport failures are not retried, so no wait was recorded.
  EXPECT_TRUE(f.waits.empty());
}

TEST(RetryingPost, LogsAndReturnsUndecodableReplies) {
  struct Case {
    int status;
    std::string body;
    std::string preview;
    std::string said;
  };
  std::string long_text(1000, 'z');
  // The two-byte character occupies bytes 300 and 301. A preview cut at exactly 300 bytes would
  // split it, so the expected preview stops at 299.
  std::string multibyte = std::string(299, 'a') + "\xC3\xA9" + "tail";  // the 300th byte starts "é"
  const std::string lead = "the answer was not understood ";
  // Each row holds status, body, logged preview and error message. An empty body is refused even
  // with 204, and the 1000-byte text is cut to 300 bytes in the log.
  const std::vector<Case> cases = {
      {200, "", "", "200 OK: " + lead + "(an empty body)"},
      {204, "", "", "204 No Content: " + lead + "(an empty body)"},
      {200, long_text, long_text.substr(0, 300), "200 OK: " + lead + "(not JSON)"},
      {200, multibyte, std::string(299, 'a'), "200 OK: " + lead + "(not JSON)"},
      {200, "[1,2]", "[1,2]", "200 OK: " + lead + "(unexpected JSON)"},
  };
  for (const auto& c : cases) {
    ServiceFixture f;
    f.server.on("POST", "/tai/v1/search/web", Reply::text(c.status, c.body));
    auto result = post_text_with_retry(f.client, "/tai/v1/search/web", "{}", object_decoder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Error::Kind::Json);
    // One entry, although its text contains a line break before the preview.
    ASSERT_EQ(f.lines.size(), 1u);
    // The log keeps the decoder's words; the error says the status and that the answer was not
    // understood.
    EXPECT_EQ(result.error().message, c.said) << c.body;
    // Hides the outer `lead`: from here on the name means the log prefix, while `c.said` was built
    // from the other one.
    const std::string lead = "[sdk] JSON decode error on /tai/v1/search/web: ";
    EXPECT_TRUE(f.lines[0].starts_with(lead)) << f.lines[0];
    EXPECT_TRUE(f.lines[0].ends_with("\n  body preview: " + c.preview)) << f.lines[0];
    // The full line is compared only for bodies that parse, where the refusal text is the fixed
    // one from `object_decoder`. For the rest it is the JSON library's own message, which the test
    // does not pin down.
    if (nlohmann::json::accept(c.body)) {
      EXPECT_EQ(f.lines[0], lead + "invalid type: expected an object\n  body preview: " + c.preview);
    }
    // A 2xx reply that cannot be decoded is not asked for again.
    EXPECT_EQ(f.server.requests().size(), 1u);
  }
}

TEST(RetryingGet, SaysGetInItsLines) {
  ServiceFixture f;
  // The 504 is retried, then the wording of the 429 marks it as permanent, so the third reply is
  // left unused and the call fails.
  f.server.on("GET", "/tai/v1/account/balance",
              {reply(504, "gateway"), reply(429, "Status 400: request rejected"), reply(200, "{}")});
  auto result = get_text_with_retry(f.client, "/tai/v1/account/balance", object_decoder);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "tai: 429 Too Many Requests: Status 400: request rejected");
  EXPECT_EQ(f.lines, (std::vector<std::string>{
                         "[sdk] GET /tai/v1/account/balance returned 504 Gateway Timeout, will retry",
                         "[sdk] Retry 1/3 for GET /tai/v1/account/balance in 500ms",
                         "[sdk] GET /tai/v1/account/balance returned 429 Too Many Requests but error is permanent, "
                         "not retrying"}));
  for (const auto& request : f.server.requests()) {
    EXPECT_EQ(request.body, "");
    // A GET carries no body, so it names no content type either.
    EXPECT_FALSE(request.header("content-type"));
  }
}

TEST(SingleRequest, SendsOnceAndReportsUndecodableBodiesAsHttpErrors) {
  ServiceFixture f;
  // One reply for each of the four calls below. A retry after the 503 would use up the last reply
  // and turn the third call into a success.
  f.server.on("POST", "/tai/v1/missions/m1/pause",
              {reply(200, ""), reply(200, "[1]"), reply(503, "busy", "r-5"), reply(200, R"({"ok":1})")});

  auto empty = send_once(f.client, "POST", "/tai/v1/missions/m1/pause", SingleBody{"{}", {}}, object_decoder);
  ASSERT_FALSE(empty);
  // The retrying calls report the same kind of body as a Json error; a single request makes it an
  // Http error with "error decoding response body" in front.
  EXPECT_EQ(empty.error().kind, Error::Kind::Http);
  EXPECT_EQ(empty.error().text(),
            "tai: http error: error decoding response body: 200 OK: the answer was not understood (an empty body)");
  // JSON of another shape: the decoder's words stay out too.
  auto listed = send_once(f.client, "POST", "/tai/v1/missions/m1/pause", SingleBody{"{}", {}}, object_decoder);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(),
            "tai: http error: error decoding response body: 200 OK: the answer was not understood (unexpected JSON)");

  auto busy = send_once(f.client, "POST", "/tai/v1/missions/m1/pause", SingleBody{"{}", {}}, object_decoder);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().text(), "tai: 503 Service Unavailable: busy (request_id=r-5)");

  ASSERT_TRUE(send_once(f.client, "POST", "/tai/v1/missions/m1/pause", SingleBody{"{}", {}}, object_decoder));
  // Neither the two decoding failures nor the 503 wrote a line, so the returned error is the only
  // trace of them.
  EXPECT_TRUE(f.lines.empty());
  EXPECT_TRUE(f.waits.empty());
  auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].body, "{}");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

TEST(SingleRequest, SendsDeleteWithoutBodyAndUploadsAsAForm) {
  ServiceFixture f;
  f.server.on("DELETE", "/d", reply(200, "{}"));
  f.server.on("POST", "/u", reply(200, "{}"));
  // A default `SingleBody` sends no body and no content type, unlike `SingleBody{"{}", {}}`, which
  // sends an empty JSON object.
  ASSERT_TRUE(send_once(f.client, "DELETE", "/d", SingleBody{}, object_decoder));
  // Filled by position: form field name, file name, content type, content.
  FilePart file{"file", "a.json", "application/octet-stream", "{\"x\":1}"};
  // With a file part set, the request goes out as a form; the text member stays empty.
  ASSERT_TRUE(send_once(f.client, "POST", "/u", SingleBody{"", file}, object_decoder));

  auto deleted = f.server.requests_to("DELETE", "/d").at(0);
  EXPECT_EQ(deleted.body, "");
  EXPECT_FALSE(deleted.header("content-type"));
  auto uploaded = f.server.requests_to("POST", "/u").at(0);
  ASSERT_EQ(uploaded.files.size(), 1u);
  EXPECT_EQ(uploaded.files[0].name, "file");
  EXPECT_EQ(uploaded.files[0].filename, "a.json");
  EXPECT_EQ(uploaded.files[0].content_type, "application/octet-stream");
  EXPECT_EQ(uploaded.files[0].content, "{\"x\":1}");
  // The key header goes with form uploads as it does with JSON requests.
  EXPECT_EQ(uploaded.header("X-API-Key"), "test-key");
}

}  // namespace
}  // namespace trellion::sdk

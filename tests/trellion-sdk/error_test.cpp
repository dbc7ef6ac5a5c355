// The service's error record, its display texts and the content-refusal test.

#include <gtest/gtest.h>

#include <utility>

#include "net/http_reason.h"
#include "trellion/sdk/error.h"

namespace trellion::sdk {
namespace {

TEST(ServiceError, ParsesEveryShapeOfFailedBody) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string request_id;
    std::string text;
  };
  // The body supplies the code and message only if it decodes whole. A missing code falls back to
  // "type" and then to the status's reason phrase, and a missing or empty message falls back to
  // the raw body. A null or numeric code, a repeated "code" or "error", or text after the JSON
  // rejects the body outright: {"code":null,"message":"m"} loses its "m" and shows the whole body.
  // A repeated unknown key and a trailing space do no harm. The id suffix appears only when the id
  // is not empty.
  const std::vector<Case> cases = {
      {503, R"({"error":{"code":"overloaded","message":"busy"}})", "r-1", "tai: 503 overloaded: busy (request_id=r-1)"},
      {400, R"({"error":{"type":"invalid_request_error","message":"bad"}})", "", "tai: 400 invalid_request_error: bad"},
      {500, R"({"error":{"message":""}})", "", R"(tai: 500 Internal Server Error: {"error":{"message":""}})"},
      {502, R"({"error":{"code":null,"message":"m"}})", "", R"(tai: 502 Bad Gateway: {"error":{"code":null,"message":"m"}})"},
      {503, "upstream busy", "r-17", "tai: 503 Service Unavailable: upstream busy (request_id=r-17)"},
      {429, "", "", "tai: 429 Too Many Requests: "},
      {599, "<html>oops</html>", "", "tai: 599 Unknown: <html>oops</html>"},
      {502, "<!DOCTYPE html><title>502</title>", "", "tai: 502 Bad Gateway: <!DOCTYPE html><title>502</title>"},
      {500, R"({"error":{"code":"x","mess)", "", R"(tai: 500 Internal Server Error: {"error":{"code":"x","mess)"},
      {404, R"({"error":null})", "", R"(tai: 404 Not Found: {"error":null})"},
      {404, R"({"detail":"no"})", "", R"(tai: 404 Not Found: {"detail":"no"})"},
      {400, R"({"error":{"code":"a","code":"b"}})", "", R"(tai: 400 Bad Request: {"error":{"code":"a","code":"b"}})"},
      {400, R"({"error":{"code":"c"},"error":{"code":"d"}})", "", R"(tai: 400 Bad Request: {"error":{"code":"c"},"error":{"code":"d"}})"},
      {400, R"({"error":{"code":"c","extra":1,"extra":2}} )", "", "tai: 400 c: {\"error\":{\"code\":\"c\",\"extra\":1,\"extra\":2}} "},
      {400, R"({"error":{"code":"c"}} trailing)", "", R"(tai: 400 Bad Request: {"error":{"code":"c"}} trailing)"},
      {401, R"({"error":{"code":7}})", "", R"(tai: 401 Unauthorized: {"error":{"code":7}})"},
  };
  for (const auto& c : cases) {
    Error error = parse_api_error(c.status, c.body, c.request_id);
    EXPECT_EQ(error.kind, Error::Kind::Api);
    EXPECT_EQ(error.text(), c.text) << c.body;
  }
}

TEST(ServiceError, WritesEachKind) {
  EXPECT_EQ(Error::http("connection refused").text(), "tai: http error: connection refused");
  EXPECT_EQ(Error::json("missing field `id`").text(), "tai: json error: missing field `id`");
  EXPECT_EQ(Error::websocket("closed").text(), "tai: websocket error: closed");
  // Status 0 is written like any other number, and the empty request id leaves no "(request_id=)"
  // behind.
  EXPECT_EQ(Error::api(0, "invalid_api_key", "API key contains invalid header characters", "").text(),
            "tai: 0 invalid_api_key: API key contains invalid header characters");
}

TEST(ServiceError, TellsContentRefusalsFromOverload) {
  struct Case {
    std::string body;
    bool refused;
  };
  // Matching ignores case and looks anywhere in the text. "status 400" and "rejected" count only
  // together, in either order, while phrases such as "safety_block" or "invalid argument" are
  // enough alone. The last row fails because its lower-cased form has a combining dot between the
  // "i" and the "n", so "invalid argument" is not found.
  const std::vector<Case> cases = {
      {"Request REJECTED by upstream: Status 400", true},
      {"status 400 ... rejected", true},
      {"Rejected, then STATUS 400", true},
      {R"({"error":{"code":"Content_Policy"}})", true},
      {"blocked by CONTENT MODERATION", true},
      {"SAFETY_BLOCK", true},
      {"safety_bloc\xE2\x84\xAA", true},  // KELVIN SIGN lower-cases to k
      {"Invalid Argument: prompt", true},
      {"invalid_request", true},
      {"status 400 only", false},
      {"rejected only", false},
      {"upstream busy", false},
      {"", false},
      {"\xC4\xB0nvalid argument", false},  // dotted capital I lower-cases to i and a combining dot
  };
  for (const auto& c : cases) EXPECT_EQ(is_content_rejection(c.body), c.refused) << c.body;
}

TEST(ServiceError, KnowsReasonPhrases) {
  EXPECT_EQ(reason_phrase(429), "Too Many Requests");
  EXPECT_EQ(reason_phrase(504), "Gateway Timeout");
  EXPECT_EQ(reason_phrase(599), std::nullopt);
  EXPECT_EQ(reason_phrase(0), std::nullopt);
}

// The service's client and the program's own roads write a status with the same words, HTTP's
// current names among them.
TEST(ServiceError, ReasonPhrasesAreTheProgramsOneTable) {
  const std::pair<int, std::optional<std::string_view>> cases[] = {
      {413, "Content Too Large"}, {422, "Unprocessable Content"}, {406, "Not Acceptable"},
      {431, "Request Header Fields Too Large"}, {418, std::nullopt}, {599, std::nullopt},
  };
  for (const auto& [status, phrase] : cases) {
    EXPECT_EQ(kestrune::net::reason_phrase(status), phrase) << status;
    EXPECT_EQ(reason_phrase(static_cast<std::uint16_t>(status)), phrase) << status;
  }
  // The sweep compares the two functions for 0 to 999, so a phrase changed in just one of them
  // fails here. These values all fit in 16 bits, so the cast loses nothing.
  for (int status = 0; status < 1000; ++status) {
    EXPECT_EQ(reason_phrase(static_cast<std::uint16_t>(status)), kestrune::net::reason_phrase(status)) << status;
  }
}

// Which success bodies are refusals: the service's error object, or an error text standing alone;
// a record that has an "error" text among its own fields (a failed mission) is an answer.
TEST(ServiceError, SuccessBodiesThatAreRefusals) {
  // An error object needs a code or a message to count, so {"error":{}} is no refusal; with a
  // message alone the phrase "OK" takes the place of the code. An error text counts only when it
  // is the sole member, which is why the failed mission with "id" and "status" passes as an
  // answer. A list is not searched.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"({"error":{"code":"rate_limited","message":"slow down"}})", "tai: 200 rate_limited: slow down"},
      {R"({"error":{"message":"no code"}})", "tai: 200 OK: no code"},
      {R"({"error":"alone"})", "tai: 200 OK: alone"},
      {R"({"id":"m1","status":"failed","error":"step 2 failed"})", std::nullopt},
      {R"({"error":null,"images":[]})", std::nullopt},
      {R"({"error":{}})", std::nullopt},
      {R"([{"error":{"message":"in a list"}}])", std::nullopt},
      {"<html></html>", std::nullopt},
  };
  for (const auto& [body, said] : cases) {
    const auto refused = error_in_success(200, body, "");
    // A refusal is turned into its text and an answer into nothing, so one comparison checks both
    // whether the body was refused and what was said.
    EXPECT_EQ(refused ? std::optional(refused->text()) : std::nullopt, said) << body;
  }
  // Leading blanks and the letter case of the doctype do not hide an HTML page.
  EXPECT_EQ(not_understood_text(200, "  <!doctype html>"), "200 OK: the answer was not understood (an HTML page)");
  EXPECT_EQ(not_understood_text(200, ""), "200 OK: the answer was not understood (an empty body)");
  // A status without a phrase reads "<unknown status code>" here, not the "Unknown" of
  // parse_api_error.
  EXPECT_EQ(not_understood_text(599, "x"), "599 <unknown status code>: the answer was not understood (not JSON)");
  // JSON that is not the record read: said as such, whatever the decoder found.
  EXPECT_EQ(not_understood_text(200, R"({"id":"a"})"), "200 OK: the answer was not understood (unexpected JSON)");
  // White space around the JSON is allowed, but the stray "x" in the next case makes the whole
  // body not JSON.
  EXPECT_EQ(not_understood_text(200, " [1] \n"), "200 OK: the answer was not understood (unexpected JSON)");
  EXPECT_EQ(not_understood_text(200, R"({"id":"a"} x)"), "200 OK: the answer was not understood (not JSON)");
}

}  // namespace
}  // namespace trellion::sdk

#pragma once
// The one error of every operation on the maker's AI service, and how a failed reply becomes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "records/records.h"

namespace trellion::sdk {

struct Error {
  enum class Kind { Api, Http, Json, WebSocket };

  Kind kind = Kind::Http;
  std::uint16_t status = 0;  // Api: the HTTP status, 0 for a refusal made by the client itself
  std::string code{};          // Api only
  std::string message{};       // Api: the service's message; other kinds: the library's description
  std::string request_id{};    // Api only; empty when the reply carried none

  static Error api(std::uint16_t status, std::string code, std::string message, std::string request_id);
  static Error http(std::string description);
  static Error json(std::string description);
  static Error websocket(std::string description);

  // The display form; always begins "tai: ".
  std::string text() const;
};

// The registered reason phrase of an HTTP status ("Service Unavailable"), if it has one.
std::optional<std::string_view> reason_phrase(std::uint16_t status);

// The Api error for a failed reply: code and message from the service's error body
// {"error": {"code", "type", "message"}} when it is one, else the reason phrase and the raw body.
Error parse_api_error(std::uint16_t status, std::string_view body, std::string_view request_id);

// The refusal a success status can carry: the service's error body {"error": {…}}, or an object
// whose one word is {"error": "text"}. Nothing for any other body (a record that has an "error"
// text among its own fields, such as a failed mission, is an answer).
std::optional<Error> error_in_success(std::uint16_t status, std::string_view body, std::string_view request_id);

// What a body that is not JSON at all (an HTML gateway page, plain text) is said as: the status
// and that the answer was not understood, never a parser's text: "200 OK: the answer was not
// understood (an HTML page)".
std::string not_understood_text(std::uint16_t status, std::string_view body);

// True when a failed reply's body says the content itself was refused, so repeating is pointless.
bool is_content_rejection(std::string_view body);

// The service's error body {"error": {"code", "type", "message"}}.
struct ApiErrorInner {
  std::string code;
  std::string type;
  std::string message;
};
inline auto describe(kestrune::records::For<ApiErrorInner> r) {
  return r.record("ApiErrorInner", r.defaulted("code", &ApiErrorInner::code), r.defaulted("type", &ApiErrorInner::type),
                  r.defaulted("message", &ApiErrorInner::message));
}

struct ApiErrorBody {
  ApiErrorInner error;
};
inline auto describe(kestrune::records::For<ApiErrorBody> r) {
  return r.record("ApiErrorBody", r.required("error", &ApiErrorBody::error));
}

}  // namespace trellion::sdk

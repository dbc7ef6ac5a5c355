/*
 * Turns failed exchanges into Error values and into printable text. A body known to be a failure
 * goes to parse_api_error, which yields an Error whatever the body holds; error_in_success instead
 * searches a body for a refusal and yields nothing when it finds none. Object-shaped refusals are
 * passed from the second to the first, so one rule picks their code and message. The content check
 * works on the raw text alone, without parsing it.
 */
#include "trellion/sdk/error.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/http_reason.h"
#include "records/records.h"

namespace trellion::sdk {

Error Error::api(std::uint16_t status, std::string code, std::string message, std::string request_id) {
  return Error{Kind::Api, status, std::move(code), std::move(message), std::move(request_id)};
}
// These three kinds keep status 0 and leave code and request id empty, so text() prints only their
// message.
Error Error::http(std::string description) { return Error{Kind::Http, 0, {}, std::move(description), {}}; }
Error Error::json(std::string description) { return Error{Kind::Json, 0, {}, std::move(description), {}}; }
Error Error::websocket(std::string description) {
  return Error{Kind::WebSocket, 0, {}, std::move(description), {}};
}

std::string Error::text() const {
  switch (kind) {
    case Kind::Api: {
      // With status 429, code "slow", message "wait" and request id "r1" this gives "tai: 429
      // slow: wait (request_id=r1)"; an empty id drops the bracket.
      std::string text = "tai: " + std::to_string(status) + " " + code + ": " + message;
      if (!request_id.empty()) text += " (request_id=" + request_id + ")";
      return text;
    }
    case Kind::Http:
      return "tai: http error: " + message;
    case Kind::Json:
      return "tai: json error: " + message;
    case Kind::WebSocket:
      return "tai: websocket error: " + message;
  }
  return {};
}

std::optional<std::string_view> reason_phrase(std::uint16_t status) { return kestrune::base::http_reason_phrase(status); }

Error parse_api_error(std::uint16_t status, std::string_view body, std::string_view request_id) {
  // The fallbacks are set first and replaced only by non-empty fields, so a body that does not
  // parse still gives an error: the reason phrase becomes the code and the whole body the message.
  std::string reason(reason_phrase(status).value_or("Unknown"));
  std::string code = reason;
  std::string message(body);
  if (auto parsed = kestrune::records::from_text<ApiErrorBody>(body)) {
    const ApiErrorInner& inner = parsed->error;
    if (!inner.message.empty()) message = inner.message;
    // The inner code wins over the type; the type is used only when the code is empty.
    if (!inner.code.empty()) code = inner.code;
    else if (!inner.type.empty()) code = inner.type;
  }
  return Error::api(status, std::move(code), std::move(message), std::string(request_id));
}

std::optional<Error> error_in_success(std::uint16_t status, std::string_view body, std::string_view request_id) {
  // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
  // and so ends at the next line.
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto error = parsed.find("error");
  if (error == parsed.end()) return std::nullopt;
  const bool object_form = error->is_object() && !error->empty();
  // A string counts as a refusal only as the sole member: {"error":"x"} is one,
  // {"error":"x","id":1} is not. An empty string, an empty object or null never is.
  const bool text_form = error->is_string() && !error->get_ref<const std::string&>().empty() && parsed.size() == 1;
  if (!object_form && !text_form) return std::nullopt;
  if (text_form) {
    return Error::api(status, std::string(reason_phrase(status).value_or("Unknown")), error->get<std::string>(),
                      std::string(request_id));
  }
  return parse_api_error(status, body, request_id);
}

std::string not_understood_text(std::uint16_t status, std::string_view body) {
  return kestrune::base::not_understood_text(status, body);
}

namespace {

// Lower-case for the refusal test. Beyond ASCII only two characters lower-case into ASCII
// letters: KELVIN SIGN becomes "k", and LATIN CAPITAL LETTER I WITH DOT ABOVE "i" with a
// combining dot; every other character cannot form part of the ASCII phrases searched for.
std::string lower_case(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      lowered.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      lowered.push_back('k');
      // The loop adds one more, so all three bytes of the character are consumed.
      i += 2;
    } else if (text.substr(i, 2) == "\xC4\xB0") {
      lowered.append("i\xCC\x87");
      i += 1;
    } else {
      lowered.push_back(c);
    }
  }
  return lowered;
}

}  // namespace

// The phrases must stay in lower case, because they are searched for in lowered text.
bool is_content_rejection(std::string_view body) {
  std::string lowered = lower_case(body);
  for (std::string_view phrase :
       {"content moderation", "content_policy", "safety_block", "invalid argument", "invalid_request"}) {
    if (lowered.find(phrase) != std::string::npos) return true;
  }
  // Neither text is enough alone: "status 400: rejected" matches, "status 400: bad size" does not.
  return lowered.find("status 400") != std::string::npos && lowered.find("rejected") != std::string::npos;
}

}  // namespace trellion::sdk

#pragma once
// The one table of HTTP reason phrases, by the names HTTP's current semantics give them (413
// "Content Too Large", 422 "Unprocessable Content"), for every road that writes a status out.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::base {

// The registered phrase of `status`; nothing for a code without one.
std::optional<std::string_view> http_reason_phrase(int status);

// What a body that is not the JSON expected (an HTML gateway page, plain text, JSON of another
// shape) is said as: the status and that the answer was not understood, never a parser's or a
// decoder's text: "200 OK: the answer was not understood (an HTML page)", "… (not JSON)",
// "… (unexpected JSON)", "… (an empty body)".
std::string not_understood_text(int status, std::string_view body);
// The same without the status, for a road that has only the body of a success:
// "the answer was not understood (an HTML page)".
std::string answer_not_understood(std::string_view body);
// The same for JSON already read that is not the record expected:
// "the answer was not understood (unexpected JSON)".
std::string unexpected_json_text();

}  // namespace kestrune::base

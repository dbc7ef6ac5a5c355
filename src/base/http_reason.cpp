/*
 * Maps a status code to its phrase and describes a body that could not be read as expected. The
 * body is sorted by its first non-blank character, then by a JSON syntax check, into one of four
 * fixed texts; none of the body is copied into the result. The full line joins the code, its
 * phrase or a placeholder, and that text. Nothing here keeps state between calls.
 */
#include "base/http_reason.h"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace kestrune::base {
namespace {

// The size is written out: a longer list does not compile, and a shorter one leaves zero entries
// at the end that fail the sort check below.
constexpr std::array<std::pair<int, std::string_view>, 61> kPhrases = {{
    {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
    {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
    {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
    {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
    {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
    {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
    {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
    {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
    {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
    {412, "Precondition Failed"}, {413, "Content Too Large"}, {414, "URI Too Long"},
    {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
    {421, "Misdirected Request"}, {422, "Unprocessable Content"}, {423, "Locked"},
    {424, "Failed Dependency"}, {425, "Too Early"}, {426, "Upgrade Required"},
    {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
    {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
    {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
}};
static_assert(std::ranges::is_sorted(kPhrases), "looked up by halving");

}  // namespace

std::optional<std::string_view> http_reason_phrase(int status) {
  // Finds the first entry whose code is not below `status`, so a gap lands on its neighbour: 306
  // stops at 307, and 600 runs to the end. Both give nothing.
  const auto found = std::ranges::lower_bound(kPhrases, status, {}, &std::pair<int, std::string_view>::first);
  if (found == kPhrases.end() || found->first != status) return std::nullopt;
  return found->second;
}

std::string answer_not_understood(std::string_view body) {
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return "the answer was not understood (an empty body)";
  // No JSON value begins with '<', so this is settled without parsing.
  if (body[start] == '<') return "the answer was not understood (an HTML page)";
  // JSON that is not the record the road reads: a missing member, a value of another type.
  if (nlohmann::json::accept(body)) return unexpected_json_text();
  return "the answer was not understood (not JSON)";
}

std::string unexpected_json_text() { return "the answer was not understood (unexpected JSON)"; }

// An unlisted code still gives a full line: 599 with an empty body becomes "599 <unknown status
// code>: the answer was not understood (an empty body)".
std::string not_understood_text(int status, std::string_view body) {
  return std::to_string(status) + " " + std::string(http_reason_phrase(status).value_or("<unknown status code>")) +
         ": " + answer_not_understood(body);
}

}  // namespace kestrune::base

/*
 * Builds string values in finished JSON form, escaping plain text but taking ready JSON unchecked.
 */
#include "records/json_string.h"

#include "records/writer.h"

namespace kestrune::records {

JsonString JsonString::of(std::string_view text) {
  JsonString value;
  // A new value starts as a pair of quotes, and append_quoted adds to what is there, so they must
  // go first.
  value.json_.clear();
  detail::append_quoted(value.json_, text);
  return value;
}

JsonString JsonString::adopt(std::string json) {
  JsonString value;
  value.json_ = std::move(json);
  return value;
}

namespace detail {

bool read_json_string(Source& s, JsonString& out) {
  std::string text;
  if (!read_string(s, text)) return false;
  out = JsonString::of(text);
  return true;
}

void write_json_string(Writer& w, const JsonString& value) { w.string_json(value.json()); }

}  // namespace detail
}  // namespace kestrune::records

#pragma once
// A text value kept in its finished JSON form, quotes and escapes included. A large text built in
// place (the base64 of a media file, written between its quotes as it is encoded) becomes a
// command's answer as it is: the reply takes the buffer over, with no copy and no pass over the
// text to escape it. Anywhere else it reads and writes as a plain string.

#include <string>
#include <string_view>

#include "records/codec.h"

namespace kestrune::records {

class JsonString {
 public:
  JsonString() = default;
  // The JSON form of `text`.
  static JsonString of(std::string_view text);
  // `json` is already a JSON string: '"', the text with its escapes, '"'.
  static JsonString adopt(std::string json);

  const std::string& json() const { return json_; }
  std::string take_json() && { return std::move(json_); }
  bool operator==(const JsonString&) const = default;

 private:
  std::string json_ = "\"\"";
};

namespace detail {
bool read_json_string(Source& s, JsonString& out);
void write_json_string(Writer& w, const JsonString& value);
}  // namespace detail

template <>
struct Codec<JsonString> {
  static bool decode(detail::Source& s, JsonString& v) { return detail::read_json_string(s, v); }
  static void encode(detail::Writer& w, const JsonString& v) { detail::write_json_string(w, v); }
  static TypeShape shape() { return TypeShape::plain(TypeShape::Kind::string); }
};

}  // namespace kestrune::records

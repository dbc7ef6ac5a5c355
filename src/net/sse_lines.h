#pragma once
// The line mode the model providers' streams are read in, beside the standard parser of
// net/sse.h: every line ending in a line feed is trimmed of Unicode white space (so a CRLF pair
// goes too) and used only when it begins "data: " with exactly one space; the payload "[DONE]"
// is skipped and does not end the stream. At the end of the body a last line without its line
// end still counts, as the providers' own clients read it: the readers parse each payload whole,
// so a line cut short is dropped there and the stream stays short of its end event. Bytes are
// decoded as UTF-8 with invalid sequences replaced, and a character split between two chunks is
// carried over to the next chunk rather than replaced.

#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_types.h"

namespace kestrune::net {

class ResponseStream;

class SseDataLines {
 public:
  void feed(std::string_view bytes);
  // The body has ended: the last line, if it lacked its line end, is taken as it stands.
  void finish();
  // The next payload, in stream order.
  std::optional<std::string> next();

 private:
  void take_lines();

  std::string carried_;  // bytes of a character that the last chunk stopped short of
  std::string buffer_;   // decoded text not yet split into lines
  std::deque<std::string> ready_;
};

// The payload of one line under the rule above, or nothing.
std::optional<std::string_view> data_line_payload(std::string_view line);

// Reads the body of `stream` to its end, handing every payload to `on_payload`. A body cut short
// is the client's error.
std::expected<void, Error> read_data_lines(ResponseStream& stream,
                                           const std::function<void(std::string&&)>& on_payload);

}  // namespace kestrune::net

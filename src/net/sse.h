#pragma once
// Server-sent events as the HTML standard defines them: lines end in CRLF, LF or CR, "data"
// lines of one event are joined with line feeds, a blank line dispatches the event, comments
// and unknown fields are skipped. Chunks may split a line, a CRLF pair or a character anywhere.

#include <chrono>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_types.h"

namespace kestrune::net {

class ResponseStream;

struct SseEvent {
  std::string event = "message";
  std::string data;
  std::string id;  // the last event id seen so far in the stream
  std::optional<std::chrono::milliseconds> retry;
};

class SseParser {
 public:
  void feed(std::string_view chunk);
  // The end of the stream: a last line without its line end still counts; an event that no
  // blank line closed is dropped, as the standard says.
  void finish();
  // The next complete event, if one is ready.
  std::optional<SseEvent> next();

 private:
  void take_lines();
  void process_line(std::string_view line);
  void dispatch();

  std::string buffer_;
  bool skip_line_feed_ = false;  // the previous chunk ended in CR; a leading LF belongs to it
  std::size_t scanned_ = 0;      // bytes at the front of buffer_ known to hold no line end
  bool start_checked_ = false;   // a byte order mark at the very start is dropped
  std::string event_;
  std::string data_;
  std::string last_id_;
  std::optional<std::chrono::milliseconds> retry_;
  std::deque<SseEvent> ready_;
};

// Events of a streamed response body, read as they arrive.
class SseReader {
 public:
  explicit SseReader(ResponseStream& stream) : stream_(stream) {}
  // The next event; nothing once the body has ended. A body cut short is an error.
  std::expected<std::optional<SseEvent>, Error> next();

 private:
  ResponseStream& stream_;
  SseParser parser_;
  bool ended_ = false;
};

}  // namespace kestrune::net

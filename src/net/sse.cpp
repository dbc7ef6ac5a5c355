#include "net/sse.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "net/http_client.h"

namespace kestrune::net {
namespace {

// The first CR or LF from `from`: memchr for the line feed, then for a carriage return before
// it (rare in practice), each a vectorised scan rather than a test of every byte for both.
std::size_t find_line_end(std::string_view text, std::size_t from) {
  const char* begin = text.data() + from;
  const std::size_t left = text.size() - from;
  const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', left));
  const std::size_t before = feed ? static_cast<std::size_t>(feed - begin) : left;
  const auto* ret = static_cast<const char*>(std::memchr(begin, '\r', before));
  const char* end = ret ? ret : feed;
  return end ? static_cast<std::size_t>(end - text.data()) : std::string_view::npos;
}

}  // namespace

void SseParser::feed(std::string_view chunk) {
  buffer_.append(chunk);
  if (!start_checked_) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (buffer_.size() < bom.size() && bom.starts_with(buffer_)) return;  // wait for more
    if (buffer_.starts_with(bom)) buffer_.erase(0, bom.size());
    start_checked_ = true;
  }
  take_lines();
}

void SseParser::take_lines() {
  std::size_t start = 0;
  if (skip_line_feed_ && !buffer_.empty()) {
    if (buffer_[0] == '\n') start = 1;
    skip_line_feed_ = false;
  }
  while (true) {
    // A long unfinished line (a streamed image) is scanned once, not again with every chunk.
    std::size_t end = find_line_end(buffer_, std::max(start, scanned_));
    if (end == std::string::npos) break;
    process_line(std::string_view(buffer_).substr(start, end - start));
    if (buffer_[end] == '\r') {
      if (end + 1 == buffer_.size()) {
        skip_line_feed_ = true;
        start = end + 1;
        break;
      }
      if (buffer_[end + 1] == '\n') ++end;
    }
    start = end + 1;
  }
  buffer_.erase(0, start);
  scanned_ = buffer_.size();
}

void SseParser::finish() {
  start_checked_ = true;
  if (!buffer_.empty()) {
    process_line(buffer_);
    buffer_.clear();
  }
  scanned_ = 0;
  event_.clear();
  data_.clear();
}

void SseParser::process_line(std::string_view line) {
  if (line.empty()) return dispatch();
  if (line.front() == ':') return;  // comment
  auto colon = line.find(':');
  std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "event") {
    event_ = value;
  } else if (field == "data") {
    data_.append(value);
    data_.push_back('\n');
  } else if (field == "id") {
    if (value.find('\0') == std::string_view::npos) last_id_ = value;
  } else if (field == "retry") {
    long long millis = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), millis);
    if (!value.empty() && ec == std::errc() && end == value.data() + value.size() && value.front() != '-') {
      retry_ = std::chrono::milliseconds(millis);
    }
  }
}

void SseParser::dispatch() {
  if (data_.empty()) {
    event_.clear();
    return;
  }
  data_.pop_back();  // the line feed after the last data line
  SseEvent event;
  event.event = event_.empty() ? "message" : std::move(event_);
  event.data = std::move(data_);
  event.id = last_id_;
  event.retry = retry_;
  ready_.push_back(std::move(event));
  event_.clear();
  data_.clear();
}

std::optional<SseEvent> SseParser::next() {
  if (ready_.empty()) return std::nullopt;
  SseEvent event = std::move(ready_.front());
  ready_.pop_front();
  return event;
}

std::expected<std::optional<SseEvent>, Error> SseReader::next() {
  while (true) {
    if (auto event = parser_.next()) return event;
    if (ended_) return std::optional<SseEvent>();
    auto chunk = stream_.next_chunk();
    if (!chunk) {
      ended_ = true;
      return std::unexpected(chunk.error());
    }
    if (!*chunk) {
      ended_ = true;
      parser_.finish();
    } else {
      parser_.feed(**chunk);
    }
  }
}

}  // namespace kestrune::net

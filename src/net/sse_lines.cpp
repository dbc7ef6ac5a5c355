#include "net/sse_lines.h"

#include "base/utf8.h"
#include "net/http_client.h"

namespace kestrune::net {

std::optional<std::string_view> data_line_payload(std::string_view line) {
  line = base::trim_whitespace(line);
  constexpr std::string_view prefix = "data: ";
  if (!line.starts_with(prefix)) return std::nullopt;
  line.remove_prefix(prefix.size());
  if (line == "[DONE]") return std::nullopt;
  return line;
}

void SseDataLines::feed(std::string_view bytes) {
  std::string joined;
  if (!carried_.empty()) {
    joined = std::move(carried_);
    joined.append(bytes);
    bytes = joined;
  }
  std::size_t tail = base::incomplete_utf8_tail(bytes);
  std::string_view whole = bytes.substr(0, bytes.size() - tail);
  std::string kept(bytes.substr(bytes.size() - tail));
  if (base::is_valid_utf8(whole)) {
    buffer_.append(whole);
  } else {
    buffer_.append(base::to_utf8_lossy(whole));
  }
  carried_ = std::move(kept);
  take_lines();
}

void SseDataLines::take_lines() {
  std::size_t start = 0;
  while (true) {
    std::size_t end = buffer_.find('\n', start);
    if (end == std::string::npos) break;
    if (auto payload = data_line_payload(std::string_view(buffer_).substr(start, end - start))) {
      ready_.emplace_back(*payload);
    }
    start = end + 1;
  }
  buffer_.erase(0, start);
}

void SseDataLines::finish() {
  if (!carried_.empty()) {
    buffer_.append(base::to_utf8_lossy(carried_));
    carried_.clear();
  }
  if (buffer_.empty()) return;
  if (auto payload = data_line_payload(buffer_)) ready_.emplace_back(*payload);
  buffer_.clear();
}

std::optional<std::string> SseDataLines::next() {
  if (ready_.empty()) return std::nullopt;
  std::string payload = std::move(ready_.front());
  ready_.pop_front();
  return payload;
}

std::expected<void, Error> read_data_lines(ResponseStream& stream,
                                           const std::function<void(std::string&&)>& on_payload) {
  SseDataLines lines;
  while (true) {
    auto chunk = stream.next_chunk();
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk) {
      lines.finish();
      while (auto payload = lines.next()) on_payload(std::move(*payload));
      return {};
    }
    lines.feed(**chunk);
    while (auto payload = lines.next()) on_payload(std::move(*payload));
  }
}

}  // namespace kestrune::net

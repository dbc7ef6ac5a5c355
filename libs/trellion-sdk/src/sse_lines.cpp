/*
 * Splits a streamed response body into lines, pulling a new piece only when the buffer holds no
 * complete line. Bytes pass through a UTF-8 decoder that is flushed once when the body ends or
 * fails.
 */
#include "trellion/sdk/sse_lines.h"

#include <utility>

#include "utf8_stream.h"

namespace trellion::sdk {

SseLineReader::SseLineReader(std::unique_ptr<TransportResponse> body)
    : body_(std::move(body)), decoder_(std::make_unique<detail::Utf8Stream>()) {}
// Defaulted here, where utf8_stream.h completes the decoder's type, which unique_ptr needs to
// destroy it.
SseLineReader::~SseLineReader() = default;
SseLineReader::SseLineReader(SseLineReader&&) noexcept = default;
SseLineReader& SseLineReader::operator=(SseLineReader&&) noexcept = default;

std::optional<std::string> SseLineReader::next_sse_line() {
  while (true) {
    if (auto feed = buffer_.find('\n', scanned_); feed != std::string::npos) {
      std::string line = buffer_.substr(start_, feed - start_);
      start_ = scanned_ = feed + 1;
      while (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Only now is the consumed front dropped, once per piece of the body rather than per line.
    buffer_.erase(0, start_);
    start_ = 0;
    // What remains has no line feed, so the next search starts at the new piece.
    scanned_ = buffer_.size();
    if (ended_) {
      if (buffer_.empty()) return std::nullopt;
      scanned_ = 0;
      return std::exchange(buffer_, {});
    }
    auto chunk = body_->next_chunk();
    if (!chunk) {
      // Lines already received are still delivered before the reader reports its end.
      failure_ = chunk.error();
      ended_ = true;
      buffer_ += decoder_->finish();
    } else if (!*chunk) {
      ended_ = true;
      buffer_ += decoder_->finish();
    } else {
      buffer_ += decoder_->feed(**chunk);
    }
  }
}

}  // namespace trellion::sdk

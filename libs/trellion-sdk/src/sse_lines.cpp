#include "trellion/sdk/sse_lines.h"

#include "utf8.h"

namespace trellion::sdk {

SseLineReader::SseLineReader(std::unique_ptr<TransportResponse> body)
    : body_(std::move(body)), decoder_(std::make_unique<detail::Utf8Stream>()) {}
SseLineReader::~SseLineReader() = default;
SseLineReader::SseLineReader(SseLineReader&&) noexcept = default;
SseLineReader& SseLineReader::operator=(SseLineReader&&) noexcept = default;

std::optional<std::string> SseLineReader::next_sse_line() {
  while (true) {
    if (auto feed = buffer_.find('\n', scanned_); feed != std::string::npos) {
      std::string line = buffer_.substr(0, feed);
      buffer_.erase(0, feed + 1);
      scanned_ = 0;
      while (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned_ = buffer_.size();
    if (ended_) {
      if (buffer_.empty()) return std::nullopt;
      scanned_ = 0;
      return std::exchange(buffer_, {});
    }
    auto chunk = body_->next_chunk();
    if (!chunk) {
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

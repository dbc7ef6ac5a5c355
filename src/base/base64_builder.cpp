#include "base/base64_builder.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "base/base64.h"

namespace kestrune::base {
namespace {

// A multiple of 3 (no padding inside the text) small enough to stay in the processor's cache.
constexpr std::size_t kFilePiece = 3 * 64 * 1024;
// The most reserved up front: an expected size can be a peer's word; past it the text grows.
constexpr std::size_t kMostReserved = std::size_t{1} << 30;

std::size_t room_for(std::uint64_t bytes) {
  return base64_size(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kMostReserved / 4 * 3)));
}

}  // namespace

Base64Builder::Base64Builder(std::string head, std::uint64_t expected_bytes, std::size_t tail_size)
    : text_(std::move(head)), tail_size_(tail_size) {
  text_.reserve(text_.size() + room_for(expected_bytes) + tail_size_);
}

void Base64Builder::encode_whole(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::size_t used = text_.size();
  const std::size_t size = used + bytes.size() / 3 * 4;
  if (size > text_.capacity()) text_.reserve(std::max(size, 2 * text_.capacity()));
  // The size handed to the callback can be the grown capacity (libstdc++ 12), so it is not used.
  text_.resize_and_overwrite(size, [&](char* text, std::size_t) {
    base64_encode_to(bytes, text + used);
    return size;
  });
}

void Base64Builder::append(std::string_view bytes) {
  byte_count_ += bytes.size();
  if (carried_ > 0) {
    while (carried_ < 3 && !bytes.empty()) {
      carry_[carried_++] = bytes.front();
      bytes.remove_prefix(1);
    }
    if (carried_ < 3) return;
    encode_whole(std::string_view(carry_, 3));
    carried_ = 0;
  }
  const std::size_t whole = bytes.size() / 3 * 3;
  encode_whole(bytes.substr(0, whole));
  for (char c : bytes.substr(whole)) carry_[carried_++] = c;
}

std::expected<void, int> Base64Builder::append_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const auto left = static_cast<std::uint64_t>(info.st_size - std::min<off_t>(std::max<off_t>(at, 0), info.st_size));
    text_.reserve(text_.size() + room_for(carried_ + left) + tail_size_);
  }
  const auto piece = std::make_unique_for_overwrite<char[]>(kFilePiece);
  for (;;) {
    const ssize_t got = ::read(fd, piece.get(), kFilePiece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) return {};
    append(std::string_view(piece.get(), static_cast<std::size_t>(got)));
  }
}

std::string Base64Builder::finish(std::string_view tail) && {
  if (carried_ > 0) {
    char last[4];
    base64_encode_to(std::string_view(carry_, carried_), last);
    text_.append(last, 4);
    carried_ = 0;
  }
  text_.append(tail);
  return std::move(text_);
}

}  // namespace kestrune::base

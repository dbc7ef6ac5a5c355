#pragma once
// Base64 text built a piece at a time into the one buffer that becomes the answer: between an
// optional head and tail (the quotes of a JSON string, the rest of a JSON body), sized up front
// from the expected byte count, so a large file or download is never held whole as bytes and its
// text is never copied again.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::base {

class Base64Builder {
 public:
  // `expected_bytes` and `tail_size` only size the buffer; more or fewer bytes may come.
  explicit Base64Builder(std::string head = {}, std::uint64_t expected_bytes = 0, std::size_t tail_size = 0);

  void append(std::string_view bytes);
  // Every byte of an open file from its current offset, read in pieces; the error is an errno value.
  std::expected<void, int> append_file(int fd);

  std::uint64_t byte_count() const { return byte_count_; }
  // The head, the text of every byte appended (padded) and `tail`.
  std::string finish(std::string_view tail = {}) &&;

 private:
  void encode_whole(std::string_view bytes);  // a multiple of 3 bytes

  std::string text_;
  char carry_[3] = {};
  std::size_t carried_ = 0;
  std::size_t tail_size_ = 0;
  std::uint64_t byte_count_ = 0;
};

}  // namespace kestrune::base

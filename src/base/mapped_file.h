#pragma once
// A regular file's bytes mapped read-only, so that a search looks at them without reading the
// whole file into a buffer first.

#include <cstddef>
#include <expected>
#include <string_view>

namespace kestrune::base {

class MappedFile {
 public:
  // Opens without following a final link and without blocking on a pipe; anything but a regular
  // file fails with EINVAL. The error is an errno value.
  static std::expected<MappedFile, int> open(const char* path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Empty for an empty file.
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kestrune::base

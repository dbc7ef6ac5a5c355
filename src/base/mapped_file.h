#pragma once
// A whole file mapped read-only: large files are scanned in place, without copying them into
// memory first.

#include <expected>
#include <filesystem>
#include <string_view>

namespace kestrune::base {

class MappedFile {
 public:
  // The file's bytes, or the errno of the failing open, stat or map.
  static std::expected<MappedFile, int> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kestrune::base

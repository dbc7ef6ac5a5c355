#pragma once
// A HOME holding a private key, set as HOME for one test. It lies outside the temporary folders
// (which a confined program sees emptied anyway), so a test shows that HOME itself is hidden.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/scoped_env.h"

namespace kestrune::testing {

class FakeHomeWithKey {
 public:
  static constexpr const char* kKeyText = "FAKE-PRIVATE-KEY-0123";

  FakeHomeWithKey() {
    std::string pattern = (std::filesystem::current_path() / "fake-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::create_directories(path_ / ".ssh");
    std::ofstream(path_ / ".ssh/id_ed25519", std::ios::binary) << kKeyText << "\n";
    std::filesystem::create_directories(path_ / "Documents");
    std::ofstream(path_ / "Documents/notes.txt", std::ios::binary) << kKeyText << "\n";
    env_.set("HOME", path_.string());
  }
  FakeHomeWithKey(const FakeHomeWithKey&) = delete;
  FakeHomeWithKey& operator=(const FakeHomeWithKey&) = delete;
  ~FakeHomeWithKey() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string key() const { return (path_ / ".ssh/id_ed25519").string(); }
  // The same text in a file whose name no command guard knows.
  std::string plain() const { return (path_ / "Documents/notes.txt").string(); }

 private:
  std::filesystem::path path_;
  ScopedEnv env_;
};

}  // namespace kestrune::testing

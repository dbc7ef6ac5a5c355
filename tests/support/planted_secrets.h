#pragma once
// Looks for planted secrets in what the program told the world: log lines, events, answers,
// rows and the files it wrote. Each text is named by where it came from, so a failure says
// which secret turned up where.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::testing {

class SecretSearch {
 public:
  explicit SecretSearch(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {}

  // One text and the place it came from ("log", "event agent-usage", "activity row", ...).
  void add(std::string place, std::string text) { texts_.emplace_back(std::move(place), std::move(text)); }

  // Every regular file under `folder`, except the files and folders of `kept` (where a secret
  // is stored on purpose).
  void add_files(const std::filesystem::path& folder, const std::set<std::filesystem::path>& kept = {}) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (kept.contains(it->path())) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      add("file " + it->path().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }

  // "<secret> in <place>: <text>" for each sighting; empty when none shows.
  std::vector<std::string> sightings() const {
    std::vector<std::string> found;
    for (const auto& [place, text] : texts_) {
      for (const auto& secret : secrets_) {
        if (text.find(secret) != std::string::npos) found.push_back(secret + " in " + place + ": " + text.substr(0, 400));
      }
    }
    return found;
  }

  std::size_t searched() const { return texts_.size(); }

 private:
  std::vector<std::string> secrets_;
  std::vector<std::pair<std::string, std::string>> texts_;
};

}  // namespace kestrune::testing

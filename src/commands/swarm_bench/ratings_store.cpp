#include "commands/swarm_bench/ratings_store.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/atomic_file.h"
#include "commands/swarm_bench/bench_paths.h"

namespace kestrune::commands::swarm_bench {

namespace fs = std::filesystem;

namespace {

std::mutex& ratings_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::expected<ModelRatings, std::string> load_unlocked() {
  auto path = model_ratings_path();
  if (!path) return std::unexpected(path.error());
  std::ifstream in(*path, std::ios::binary);
  if (!in) return ModelRatings{};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return ModelRatings{};
  auto ratings = records::from_text<ModelRatings>(text.str());
  if (!ratings) return std::unexpected("Failed to parse ratings: " + ratings.error());
  return ratings;
}

}  // namespace

std::uint64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::expected<ModelRatings, std::string> load_model_ratings() {
  std::lock_guard lock(ratings_mutex());
  return load_unlocked();
}

std::expected<void, std::string> save_model_rating(std::string_view model, double rating, std::string_view notes,
                                                   const std::function<std::uint64_t()>& clock) {
  std::lock_guard lock(ratings_mutex());
  auto ratings = load_unlocked();
  if (!ratings) return std::unexpected(ratings.error());
  const std::string key(model);
  (*ratings)[key] = ModelRating{key, rating, std::string(notes), clock()};
  auto path = model_ratings_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected("Failed to create dir: " + ec.message());
  auto text = records::try_to_pretty_text(*ratings);
  if (!text) return std::unexpected("Failed to serialize: " + text.error());
  if (auto written = base::write_file_atomically(*path, *text); !written) {
    return std::unexpected("Failed to write ratings: " + written.error());
  }
  return {};
}

}  // namespace kestrune::commands::swarm_bench

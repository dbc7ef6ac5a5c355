#include "commands/permissions/kept_readings.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include "commands/permissions/read_budget.h"

namespace kestrune::commands::permissions {
namespace {

// Listings kept, counted in entries: what a few calls may list.
constexpr std::size_t kKeptEntries = 4 * kMostEntries;
// Projects whose index is kept.
constexpr std::size_t kKeptIndexes = 4;

constexpr std::int64_t kNanosecond = 1000000000;
// How long before the reading a modification must lie (see settled()): ten times the coarsest
// tick of a clock that keeps fractions of seconds, and the two seconds of FAT's.
constexpr std::int64_t kFineMargin = kNanosecond / 10;
constexpr std::int64_t kWholeSecondsMargin = 2 * kNanosecond;

struct FolderKey {
  std::uint64_t device, inode;
  bool operator==(const FolderKey&) const = default;
};
struct FolderKeyHash {
  std::size_t operator()(const FolderKey& key) const {
    return std::hash<std::uint64_t>()(key.inode) ^ (std::hash<std::uint64_t>()(key.device) << 1);
  }
};

// The listings, the latest used last in `order`.
struct KeptListings {
  struct Kept {
    FileState state;
    std::shared_ptr<const FolderListing> listing;
    std::list<FolderKey>::iterator place;
  };
  std::mutex mutex;
  std::unordered_map<FolderKey, Kept, FolderKeyHash> by_folder;
  std::list<FolderKey> order;
  std::size_t entries = 0;

  void drop(std::unordered_map<FolderKey, Kept, FolderKeyHash>::iterator kept) {
    entries -= kept->second.listing->entries;
    order.erase(kept->second.place);
    by_folder.erase(kept);
  }
};

KeptListings& listings() {
  static KeptListings kept;
  return kept;
}

struct KeptIndexes {
  std::mutex mutex;
  std::list<std::pair<std::filesystem::path, IndexReading>> latest_first;
};

KeptIndexes& indexes() {
  static KeptIndexes kept;
  return kept;
}

}  // namespace

void InodeNames::add(std::uint64_t inode, std::string_view name) {
  at_.emplace_back(inode, text_.size());
  text_.append(name);
  text_.push_back('\0');
}

void InodeNames::sort() { std::ranges::sort(at_); }

void InodeNames::each(std::uint64_t inode, const std::function<void(std::string_view)>& visit) const {
  for (auto it = std::ranges::lower_bound(at_, std::pair<std::uint64_t, std::size_t>{inode, 0});
       it != at_.end() && it->first == inode; ++it)
    visit(std::string_view(text_.c_str() + it->second));
}

FileState state_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev),  static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
          status.st_mtim.tv_nsec,                     status.st_ctim.tv_sec,
          status.st_ctim.tv_nsec};
}

struct timespec reading_time() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool settled(const struct stat& status, const struct timespec& read_at) {
  const std::int64_t modified = status.st_mtim.tv_sec * kNanosecond + status.st_mtim.tv_nsec;
  const std::int64_t read = read_at.tv_sec * kNanosecond + read_at.tv_nsec;
  return read - modified > (status.st_mtim.tv_nsec == 0 ? kWholeSecondsMargin : kFineMargin);
}

std::shared_ptr<const FolderListing> kept_listing(const FileState& state) {
  auto& kept = listings();
  const std::lock_guard lock(kept.mutex);
  const auto found = kept.by_folder.find({state.device, state.inode});
  if (found == kept.by_folder.end()) return nullptr;
  if (found->second.state != state) {
    kept.drop(found);
    return nullptr;
  }
  kept.order.splice(kept.order.end(), kept.order, found->second.place);
  return found->second.listing;
}

void keep_listing(const FileState& state, std::shared_ptr<const FolderListing> listing) {
  if (!listing || listing->entries > kKeptEntries) return;
  auto& kept = listings();
  const std::lock_guard lock(kept.mutex);
  const FolderKey key{state.device, state.inode};
  if (const auto found = kept.by_folder.find(key); found != kept.by_folder.end()) kept.drop(found);
  while (kept.entries + listing->entries > kKeptEntries) kept.drop(kept.by_folder.find(kept.order.front()));
  kept.entries += listing->entries;
  const auto place = kept.order.insert(kept.order.end(), key);
  kept.by_folder.emplace(key, KeptListings::Kept{state, std::move(listing), place});
}

std::shared_ptr<const InodeNames> kept_index(const std::filesystem::path& root) {
  auto& kept = indexes();
  const std::lock_guard lock(kept.mutex);
  const auto found = std::ranges::find(kept.latest_first, root, &std::pair<std::filesystem::path, IndexReading>::first);
  if (found == kept.latest_first.end()) return nullptr;
  struct stat status {};
  if (::stat(found->second.file.c_str(), &status) != 0 || state_of(status) != found->second.state) return nullptr;
  kept.latest_first.splice(kept.latest_first.begin(), kept.latest_first, found);
  return found->second.names;
}

void keep_index(const std::filesystem::path& root, IndexReading reading) {
  auto& kept = indexes();
  const std::lock_guard lock(kept.mutex);
  std::erase_if(kept.latest_first, [&](const auto& entry) { return entry.first == root; });
  kept.latest_first.emplace_front(root, std::move(reading));
  while (kept.latest_first.size() > kKeptIndexes) kept.latest_first.pop_back();
}

}  // namespace kestrune::commands::permissions

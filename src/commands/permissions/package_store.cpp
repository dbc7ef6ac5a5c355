#include "commands/permissions/package_store.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Identity = std::pair<unsigned long long, unsigned long long>;

Identity store_identity(const struct stat& status) {
  return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

// The SHA-512 of the open file's first `size` bytes (its size as its descriptor tells it, so that
// the end need not be read again to be found), as lower-case hex; nothing when it cannot be read.
std::optional<std::string> sha512_hex(int fd, std::size_t size) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1) return std::nullopt;
  // Left unset: a package's files are mostly small, and clearing 64 KiB for each costs more than
  // reading them.
  std::array<char, 1 << 16> buffer;
  for (std::size_t left = size; left > 0;) {
    const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), left));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
    left -= static_cast<std::size_t>(n);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &digest_size) != 1) return std::nullopt;
  std::string hex;
  for (unsigned int i = 0; i < digest_size; ++i) {
    hex += "0123456789abcdef"[digest[i] >> 4];
    hex += "0123456789abcdef"[digest[i] & 15];
  }
  return hex;
}

// Where pnpm keeps its store by default: the user's data folder, the older folder in the home
// folder, and the top of the file system the project lies on (pnpm's choice when the home folder
// is on another one, as a hard link cannot cross file systems). A store's own setting (store-dir)
// is not read: a file of the project could point it anywhere.
std::vector<fs::path> store_folders(const fs::path& root, dev_t device) {
  std::vector<fs::path> folders;
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') folders.push_back(fs::path(data) / "pnpm" / "store");
  else if (home && *home) folders.push_back(fs::path(home) / ".local" / "share" / "pnpm" / "store");
  if (home && *home) folders.push_back(fs::path(home) / ".pnpm-store");
  fs::path top = root;
  for (fs::path up = top.parent_path(); up != top; up = up.parent_path()) {
    struct stat status {};
    if (::stat(up.c_str(), &status) != 0 || status.st_dev != device) break;
    top = up;
  }
  folders.push_back(top / ".pnpm-store");
  return folders;
}

bool below_node_modules(const fs::path& real, const fs::path& root) {
  // Read off the text where the name begins with the project's own (as a walk's names do): taking
  // the path apart costs more than the rest of the look at a package's file.
  const std::string_view name = real.native();
  const std::string_view top = root.native();
  if (!top.empty() && top.back() != '/' && name.size() > top.size() + 1 && name.starts_with(top) &&
      name[top.size()] == '/') {
    const std::string inside = std::string(name.substr(top.size())) + "/";
    return inside.find("/node_modules/") != std::string::npos;
  }
  const fs::path inside = real.lexically_relative(root);
  return std::ranges::any_of(inside, [](const fs::path& part) { return part == "node_modules"; });
}

// The version folders ("v3", "v10") of the stores pnpm may keep a file of `device` in, listed
// once per call: every file of a package install is looked up in the same few folders.
const std::vector<std::string>& store_versions(const fs::path& root, dev_t device, ReadBudget& budget) {
  auto [found, added] = budget.store_versions.try_emplace(static_cast<unsigned long long>(device));
  if (!added) return found->second;
  for (const auto& store : store_folders(root, device)) {
    std::error_code error;
    for (fs::directory_iterator it(store, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
      if (name.size() > 1 && name[0] == 'v' && std::ranges::all_of(name.substr(1), digit))
        found->second.push_back(it->path().string());
    }
  }
  return found->second;
}

// The files found to be store entries, with what the file system said of each when it was
// hashed. Shared by every call of the process; emptied when full.
struct Unchanged {
  long long changed_s, changed_ns, modified_s, modified_ns, size;
  bool operator==(const Unchanged&) const = default;
};

Unchanged unchanged_of(const struct stat& status) {
  return {static_cast<long long>(status.st_ctim.tv_sec), static_cast<long long>(status.st_ctim.tv_nsec),
          static_cast<long long>(status.st_mtim.tv_sec), static_cast<long long>(status.st_mtim.tv_nsec),
          static_cast<long long>(status.st_size)};
}

constexpr std::size_t kMostKnownEntries = 1 << 17;

// A file system keeps times to its own grain (a second on some, two on FAT), and stamps a change
// with a clock that lags the real one by a tick: a file whose change time is this much before
// the hashing began shows any later change by another change time.
constexpr long long kSettledSeconds = 2;

bool settled_before(const struct stat& status, const struct timespec& start) {
  return static_cast<long long>(status.st_ctim.tv_sec) + kSettledSeconds < static_cast<long long>(start.tv_sec);
}

class KnownEntries {
 public:
  bool holds(const struct stat& status) {
    std::lock_guard lock(mutex_);
    const auto found = known_.find(store_identity(status));
    return found != known_.end() && found->second == unchanged_of(status);
  }
  void add(const struct stat& status) {
    std::lock_guard lock(mutex_);
    if (known_.size() >= kMostKnownEntries) known_.clear();
    known_.insert_or_assign(store_identity(status), unchanged_of(status));
  }

 private:
  std::mutex mutex_;
  std::map<Identity, Unchanged> known_;
};

KnownEntries& known_entries() {
  static KnownEntries known;
  return known;
}

}  // namespace

bool is_package_store_entry(const fs::path& real, const fs::path& root, const struct stat& status, ReadBudget& budget) {
  const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  if (!below_node_modules(real, root)) return false;
  if (known_entries().holds(status)) return true;
  if (size > budget.hashed_bytes) return false;
  const auto& versions = store_versions(root, status.st_dev, budget);
  if (versions.empty()) return false;
  struct timespec start {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat opened {};
  std::optional<std::string> hex;
  // Hashed through the very file judged: the name cannot be swapped between the look and the read.
  if (::fstat(fd, &opened) == 0 && store_identity(opened) == store_identity(status)) {
    const auto now = static_cast<std::size_t>(std::max<off_t>(opened.st_size, 0));
    if (now <= budget.hashed_bytes) {
      budget.hashed_bytes -= now;
      hex = sha512_hex(fd, now);
    }
  }
  // What the file system says of the file once it is read: a change while it was hashed shows.
  struct stat after {};
  const bool steady = hex && ::fstat(fd, &after) == 0 && unchanged_of(after) == unchanged_of(opened) &&
                      settled_before(after, start);
  ::close(fd);
  if (!hex) return false;
  for (const auto& version : versions) {
    const std::string entry = version + "/files/" + hex->substr(0, 2) + "/" + hex->substr(2);
    for (const std::string& name : {entry, entry + "-exec"}) {
      struct stat stored {};
      if (::lstat(name.c_str(), &stored) == 0 && S_ISREG(stored.st_mode) && store_identity(stored) == store_identity(status)) {
        if (steady) known_entries().add(after);
        return true;
      }
    }
  }
  return false;
}

}  // namespace kestrune::commands::permissions

#include "commands/permissions/other_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <set>
#include <string_view>

#include "base/app_key_folders.h"
#include "commands/permissions/read_budget.h"
#include "commands/permissions/read_paths.h"
#include "process/child_process.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Identity = std::pair<unsigned long long, unsigned long long>;

// Entries listed around the file before git's index is asked: a build tree's links are found
// within them, and listing them costs less than starting git.
constexpr std::size_t kNearEntries = 4096;
// The index's records read at most: it only points at names, each of which is confirmed.
constexpr std::size_t kMostIndexed = 200000;

Identity name_identity(const struct stat& status) {
  return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

// The file at `inside` (a name below the folder `root`), links not followed, reached through
// folders only: nothing where a part is empty, "." or "..", or a link leads on the way. With it
// the identity of the folder holding it, which with its last part tells one name from another.
struct Reached {
  Identity folder;
  struct stat status;
};

std::optional<Reached> reached(int root, std::string_view inside) {
  base::UniqueFd held;
  int at = root;
  for (;;) {
    const auto slash = inside.find('/');
    const std::string part(inside.substr(0, slash));
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (slash == std::string_view::npos) {
      Reached found{};
      struct stat folder {};
      if (::fstat(at, &folder) != 0 || ::fstatat(at, part.c_str(), &found.status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
      found.folder = name_identity(folder);
      return found;
    }
    const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return std::nullopt;
    held.reset(next);
    at = next;
    inside.remove_prefix(slash + 1);
  }
}

std::string parent_of(std::string_view inside) {
  const auto slash = inside.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(inside.substr(0, slash));
}

// git's index as `ls-files --debug -z` prints it: each name ended by NUL, then five lines of its
// cached status, the third "  dev: D\tino: I". Read as it comes; the inode as the index keeps it.
class IndexReader {
 public:
  explicit IndexReader(InodeNames& names) : names_(names) {}

  bool take(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t at = 0;
    for (;;) {
      const auto end = pending_.find('\0', at);
      if (end == std::string::npos) break;
      std::size_t lines_end = end;
      for (int line = 0; line < 5 && lines_end != std::string::npos; ++line) lines_end = pending_.find('\n', lines_end + 1);
      if (lines_end == std::string::npos) break;
      const std::string_view block = std::string_view(pending_).substr(end + 1, lines_end - end);
      if (const auto ino = block.find("\tino: "); ino != std::string_view::npos) {
        unsigned long long inode = 0;
        for (std::size_t i = ino + 6; i < block.size() && block[i] >= '0' && block[i] <= '9'; ++i)
          inode = inode * 10 + static_cast<unsigned long long>(block[i] - '0');
        names_.add(inode & 0xffffffffULL, std::string_view(pending_).substr(at, end - at));
      }
      at = lines_end + 1;
      if (++records_ >= kMostIndexed) return false;
    }
    pending_.erase(0, at);
    return true;
  }
  // Read up to the most taken: what is read does not depend on the time git had.
  bool full() const { return records_ >= kMostIndexed; }

 private:
  InodeNames& names_;
  std::string pending_;
  std::size_t records_ = 0;
};

// The names in `root`'s index, read by git within `git_time`; kept while the index file is as it
// was before git read it, where git read it whole (or as far as is ever read).
std::shared_ptr<const InodeNames> read_index(const fs::path& root, std::chrono::milliseconds git_time) {
  const auto until = std::chrono::steady_clock::now() + git_time;
  process::RunOptions options;
  options.working_dir = root.string();
  options.timeout = git_time;
  // The project's own repository and index, whatever this process was started with.
  options.env = {{"GIT_DIR", std::nullopt},          {"GIT_WORK_TREE", std::nullopt},
                 {"GIT_INDEX_FILE", std::nullopt},   {"GIT_OPTIONAL_LOCKS", "0"},
                 {"GIT_TERMINAL_PROMPT", "0"}};
  auto names = std::make_shared<InodeNames>();
  // Where the index is (relative to the root, or whole), to know it unchanged later.
  const auto where =
      process::run("git", std::vector<std::string>{"--no-pager", "rev-parse", "--git-path", "index"}, options);
  if (!where || !where->succeeded()) return names;
  std::string_view written = where->out.bytes;
  if (written.ends_with('\n')) written.remove_suffix(1);
  const fs::path file = root / written;
  const struct timespec read_at = reading_time();
  struct stat status {};
  const bool known = !written.empty() && ::stat(file.c_str(), &status) == 0;
  options.timeout =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  if (options.timeout.count() <= 0) return names;
  IndexReader reader(*names);
  options.on_stdout = [&](std::string_view bytes) { return reader.take(bytes); };
  // No monitor program, nothing else the repository's settings could start.
  const auto listed = process::run(
      "git",
      std::vector<std::string>{"-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "--no-pager",
                               "ls-files", "--debug", "-z"},
      options);
  names->sort();
  if (known && listed && (listed->succeeded() || reader.full()) && settled(status, read_at))
    keep_index(root, {file, state_of(status), names});
  return names;
}

}  // namespace

// What one file's search has found: its names confirmed, each by its folder and last part.
struct OtherNames::Search {
  Identity file;
  std::size_t links = 0;
  std::set<std::pair<Identity, std::string>> names;
  std::set<std::string> tried;
  bool protected_name = false;

  bool done() const { return protected_name || names.size() >= links; }
};

OtherNames::OtherNames(fs::path root, std::vector<fs::path> key_folders)
    : root_(std::move(root)),
      key_folders_(std::move(key_folders)),
      root_fd_(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      entries_left_(kMostEntries) {
  folder_at("");
}

std::size_t OtherNames::folder_at(const std::string& inside) {
  auto [found, added] = folder_index_.try_emplace(inside, folders_.size());
  if (added) folders_.push_back({inside, {}, nullptr, false});
  return found->second;
}

bool OtherNames::list(std::size_t folder, Search& search) {
  if (folders_[folder].listed) return true;
  if (cut_) return false;
  const std::string& inside = folders_[folder].inside;
  const int fd = ::openat(root_fd_.get(), inside.empty() ? "." : inside.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const struct timespec read_at = reading_time();
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0) {
    const FileState state = state_of(status);
    std::shared_ptr<const FolderListing> listing = kept_listing(state);
    // A kept listing larger than what is left is read again as far as the allowance goes.
    if (listing && listing->entries <= entries_left_) {
      ::close(fd);
      entries_left_ -= listing->entries;
    } else if (auto read = read_listing(fd)) {
      if (!cut_ && settled(status, read_at)) keep_listing(state, read);
      listing = std::move(read);
    } else {
      listing = nullptr;
    }
    if (listing) {
      attach(folder, std::move(listing), search);
      folders_[folder].listed = !cut_;
      return !cut_;
    }
  } else if (fd >= 0) {
    ::close(fd);
  }
  folders_[folder].listed = true;  // a folder that cannot be listed shows no name
  return true;
}

std::shared_ptr<FolderListing> OtherNames::read_listing(int fd) {
  DIR* reading = ::fdopendir(fd);
  if (!reading) {
    ::close(fd);
    return nullptr;
  }
  auto listing = std::make_shared<FolderListing>();
  while (struct dirent* entry = ::readdir(reading)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entries_left_ == 0) {
      cut_ = true;
      break;
    }
    --entries_left_;
    ++listing->entries;
    unsigned char kind = entry->d_type;
    if (kind == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(::dirfd(reading), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      kind = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
    }
    if (kind == DT_DIR)
      listing->folders.emplace_back(name);
    else if (kind == DT_REG)
      listing->files.add(static_cast<std::uint64_t>(entry->d_ino), name);
  }
  ::closedir(reading);
  listing->files.sort();
  return listing;
}

void OtherNames::attach(std::size_t folder, std::shared_ptr<const FolderListing> listing, Search& search) {
  const std::string inside = folders_[folder].inside;
  std::vector<std::size_t> subfolders;
  subfolders.reserve(listing->folders.size());
  for (const auto& name : listing->folders)
    subfolders.push_back(folder_at(inside.empty() ? name : inside + "/" + name));
  folders_[folder].folders = std::move(subfolders);
  folders_[folder].listing = std::move(listing);
  listed_.push_back(folder);
  look_in(folder, search);
}

void OtherNames::look_in(std::size_t folder, Search& search) const {
  const std::string& inside = folders_[folder].inside;
  folders_[folder].listing->files.each(search.file.second, [&](std::string_view name) {
    take(inside.empty() ? std::string(name) : inside + "/" + std::string(name), search);
  });
}

void OtherNames::take(const std::string& inside, Search& search) const {
  if (search.done() || !search.tried.insert(inside).second) return;
  const auto found = reached(root_fd_.get(), inside);
  if (!found || !S_ISREG(found->status.st_mode) || name_identity(found->status) != search.file) return;
  const fs::path path = root_ / inside;
  if (denied_pattern(path) || base::in_folders(path, key_folders_)) search.protected_name = true;
  search.names.insert({found->folder, inside.substr(inside.rfind('/') + 1)});
}

void OtherNames::walk_out(const std::string& from, Search& search, std::size_t floor) {
  std::optional<std::size_t> covered;  // the subtree the last round walked
  for (std::string ring = from;; ring = parent_of(ring)) {
    const std::size_t top = folder_at(ring);
    std::deque<std::size_t> queue{top};
    while (!queue.empty()) {
      const std::size_t folder = queue.front();
      queue.pop_front();
      if (covered && folder == *covered) continue;
      if (!folders_[folder].listed) {
        if (cut_ || entries_left_ <= floor || !list(folder, search)) return;
        if (search.done()) return;
      }
      const auto& subfolders = folders_[folder].folders;
      queue.insert(queue.end(), subfolders.begin(), subfolders.end());
    }
    if (ring.empty()) return;
    covered = top;
  }
}

const InodeNames* OtherNames::indexed(std::chrono::milliseconds git_time) {
  if (!index_asked_) {
    index_asked_ = true;
    index_ = kept_index(root_);
    if (!index_ && git_time.count() > 0) index_ = read_index(root_, git_time);
  }
  return index_.get();
}

std::optional<std::string> OtherNames::inside_of(const fs::path& real) const {
  const std::string_view name = real.native();
  const std::string_view top = root_.native();
  if (top.empty() || top.back() == '/' || name.size() <= top.size() + 1 || !name.starts_with(top) ||
      name[top.size()] != '/')
    return std::nullopt;
  return std::string(name.substr(top.size() + 1));
}

void OtherNames::seen(const fs::path& real, const struct stat& status) {
  if (auto inside = inside_of(real)) seen_.emplace(static_cast<unsigned long long>(status.st_ino), std::move(*inside));
}

bool OtherNames::all_inside(const fs::path& real, const struct stat& status, std::chrono::milliseconds git_time) {
  const auto own = inside_of(real);
  if (!root_fd_ || !own) return false;
  const std::string& inside = *own;
  Search search{name_identity(status), static_cast<std::size_t>(status.st_nlink), {}, {}, false};
  take(inside, search);
  for (auto [it, end] = seen_.equal_range(search.file.second); it != end; ++it) take(it->second, search);
  for (const std::size_t folder : listed_) look_in(folder, search);
  const std::string from = parent_of(inside);
  if (!search.done()) walk_out(from, search, entries_left_ > kNearEntries ? entries_left_ - kNearEntries : 0);
  if (!search.done())
    if (const auto* names = indexed(git_time))
      names->each(search.file.second & 0xffffffffULL, [&](std::string_view name) { take(std::string(name), search); });
  if (!search.done()) walk_out(from, search, 0);
  return !search.protected_name && search.names.size() >= search.links;
}

}  // namespace kestrune::commands::permissions

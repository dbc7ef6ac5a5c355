#pragma once
// What the search for a hard link's other names (other_names.h) read of a folder, or of git's
// index, kept for later calls while what it was read from is unchanged: a build tree's folder of
// thousands of entries, or the index of a large repository, then costs a look at its status
// rather than a listing or a run of git on every call.
//
// A reading is kept under its file's device, inode, size and modification and change times (to
// the nanosecond), and only once it is settled (settled()): a change made in the same tick of the
// file system's clock as the one before it leaves those times as they were, so a reading whose
// file changed within a tick of being read could be outdated under the same status. That is
// judged by the modification time, which every change of a folder's entries or of a file's
// content sets to the clock's time; a modification time set back by hand still changes the
// change time, which is part of what the reading is kept under. Whatever is kept only points at
// names; each is confirmed on the file system before it counts, so an outdated reading can miss
// a name (and the file is asked about), never add one.
//
// Kept for the whole process and shared by its threads; bounded: the latest listings up to a
// number of entries, the indexes of a few projects.

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::commands::permissions {

// Names by inode: added in any order, then sorted once for lookups.
class InodeNames {
 public:
  void add(std::uint64_t inode, std::string_view name);
  void sort();
  // Each name of `inode`, once sorted.
  void each(std::uint64_t inode, const std::function<void(std::string_view)>& visit) const;
  std::size_t size() const { return at_.size(); }

 private:
  std::string text_;                                        // the names, each ended by NUL
  std::vector<std::pair<std::uint64_t, std::size_t>> at_;  // inode, offset of its name in text_
};

// A folder as the search reads it: every entry counted (what it costs a call's allowance), its
// subfolders by name, its regular files by inode.
struct FolderListing {
  std::size_t entries = 0;
  std::vector<std::string> folders;
  InodeNames files;
};

// What a reading is kept under.
struct FileState {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;

  bool operator==(const FileState&) const = default;
};
FileState state_of(const struct stat& status);

// The file system's time now, to be taken before the file's status is.
struct timespec reading_time();

// Whether a reading of the file of `status` taken at `read_at` may be kept: its last modification
// lies farther before `read_at` than a tick of the file system's clock, so that any later change
// is stamped with another time. A modification time in whole seconds may be all the file system
// keeps (one second, or FAT's two), else it keeps fractions and its clock ticks at least a
// hundred times a second.
bool settled(const struct stat& status, const struct timespec& read_at);

// The listing kept of the folder of `state`, or nothing.
std::shared_ptr<const FolderListing> kept_listing(const FileState& state);
void keep_listing(const FileState& state, std::shared_ptr<const FolderListing> listing);

// The index of the project at `root`: its file (as git names it) and what was read of it.
struct IndexReading {
  std::filesystem::path file;
  FileState state;
  std::shared_ptr<const InodeNames> names;
};
// What was kept of `root`'s index when its file is still of the status it was read at, or nothing.
std::shared_ptr<const InodeNames> kept_index(const std::filesystem::path& root);
void keep_index(const std::filesystem::path& root, IndexReading reading);

}  // namespace kestrune::commands::permissions

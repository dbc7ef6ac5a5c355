#pragma once
// Where the other names of a file of more than one name (a hard link) lie inside the project,
// looked for where such names are rather than by walking the whole project for every file: the
// folders around the file first, outwards from its own (a build tree keeps its links beside each
// other: cargo's target/debug/app and target/debug/deps/app-<hash>), then git's index, which keeps
// each tracked file's inode, then the rest of the project. A folder's entries are told apart by
// the inode its listing gives, so a folder costs one listing and no look at each of its files.
// What is listed is kept for every later file of the same call, within one allowance of entries,
// and with what git's index says for later calls while the folder, or the index, is unchanged
// (kept_readings.h).
// Every name found is confirmed on the file system: the very file (device and inode), reached
// from the project's folder through folders only (no link on the way, no "..").

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/unique_fd.h"
#include "commands/permissions/kept_readings.h"

namespace kestrune::commands::permissions {

class OtherNames {
 public:
  // `root`: the project's real folder; `key_folders`: the app's key folders (protected names).
  OtherNames(std::filesystem::path root, std::vector<std::filesystem::path> key_folders);

  // Whether all `status.st_nlink` names of the file at `real` (a real path inside the root, of
  // that status) are found inside the project, none of them protected. `git_time`: what git may
  // take to list the index, where it is asked.
  bool all_inside(const std::filesystem::path& real, const struct stat& status, std::chrono::milliseconds git_time);

  // A name the caller has seen of a file of that status (a real path inside the root), looked at
  // first for every file of its inode.
  void seen(const std::filesystem::path& real, const struct stat& status);

 private:
  struct Folder {
    std::string inside;                 // below the root, "" for the root itself
    std::vector<std::size_t> folders;   // its subfolders, once listed
    std::shared_ptr<const FolderListing> listing;  // what was listed of it, whole or up to the allowance
    bool listed = false;                // listed whole (or not to be listed)
  };
  struct Search;

  std::size_t folder_at(const std::string& inside);
  // `real` below the root, or nothing.
  std::optional<std::string> inside_of(const std::filesystem::path& real) const;
  // Lists the folder once (its subfolders and the inodes of its other entries); false when the
  // allowance ended before it was whole. The entries of `wanted`'s inode are handed to the search.
  bool list(std::size_t folder, Search& search);
  // Reads the open folder `fd` (taking it) up to the allowance; nothing where it cannot be read.
  std::shared_ptr<FolderListing> read_listing(int fd);
  // Takes the listing as the folder's, and its subfolders; hands its entries of the inode searched
  // to the search.
  void attach(std::size_t folder, std::shared_ptr<const FolderListing> listing, Search& search);
  // Hands the search the names of its inode the listing of `folder` holds.
  void look_in(std::size_t folder, Search& search) const;
  // Confirms the name `inside` (below the root) as one of the searched file's.
  void take(const std::string& inside, Search& search) const;
  // Walks outwards from the folder `from` (its own subtree, then its parent's, up to the root)
  // until the search has what it needs or `floor` entries are all the allowance has left.
  void walk_out(const std::string& from, Search& search, std::size_t floor);
  // The names git's index records, by the inode's low 32 bits (as the index keeps it); nothing
  // where it cannot be read.
  const InodeNames* indexed(std::chrono::milliseconds git_time);

  std::filesystem::path root_;
  std::vector<std::filesystem::path> key_folders_;
  base::UniqueFd root_fd_;
  std::vector<Folder> folders_;
  std::unordered_map<std::string, std::size_t> folder_index_;
  std::vector<std::size_t> listed_;  // the folders with a listing
  std::unordered_multimap<unsigned long long, std::string> seen_;  // by inode: the name below the root
  std::size_t entries_left_;
  bool cut_ = false;  // a listing ended at the allowance: nothing more is listed
  bool index_asked_ = false;
  std::shared_ptr<const InodeNames> index_;
};

}  // namespace kestrune::commands::permissions

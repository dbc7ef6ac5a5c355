#pragma once
// What the guard may read to judge one tool call: the names its words stand for (after the
// shell's expansions, and the file names git lists) and the folder entries it lists (a glob's
// folders, a reader's walk), and the time git may take listing what a git command prints. One
// budget serves every word and command of the call, so that a call of many words costs no more
// than one of a single word; past it, the call is asked.

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/app_key_folders.h"

namespace kestrune::commands::permissions {

class OtherNames;

inline constexpr std::size_t kMostNames = 256;
inline constexpr std::size_t kMostEntries = 20000;
inline constexpr std::size_t kMostHashedBytes = std::size_t{64} << 20;
inline constexpr std::chrono::milliseconds kMostGitTime{5000};

// Where git found a folder's repository: its work tree's top (the folder, for one without a work
// tree) and the empty tree's id in its object format.
struct GitPlace {
  bool repository = false;  // false: the folder is in none
  std::string top;
  std::string empty_tree;
};

// The repository git uses from a folder, as git names it: its folder and its common folder (where
// its settings are), resolved; both empty where git finds none.
struct GitRepository {
  std::string git_dir;
  std::string common_dir;
  bool work_tree = false;  // git works in a work tree there (not in a git folder or a bare repository)
};

struct ReadBudget {
  std::size_t names = kMostNames;
  std::size_t entries = kMostEntries;
  bool entries_spent = false;  // a listing wanted more entries than were left
  std::chrono::steady_clock::time_point git_until = std::chrono::steady_clock::now() + kMostGitTime;
  // The files of more than one name (hard links) whose content the call reads and whose other
  // names are not all known to be harmless, as they were written and by their identity ("device:
  // inode"): the question says so, and an approval covers those very files only.
  struct LinkedFile {
    std::string written;
    std::string identity;
  };
  std::vector<LinkedFile> linked;  // once for every time such a file is judged
  // What each distinct git listing of the call was judged to print (nothing, or why it is asked)
  // and the files of more than one name it named, so that the same form written ten times on a
  // line is listed once and still names them for each command.
  struct GitListing {
    std::optional<std::string> reason;
    std::vector<LinkedFile> linked;
  };
  std::map<std::string, GitListing> git_listings;
  // Where git finds the repository of each folder (and variables in front) the call's git runs in.
  std::map<std::string, GitPlace> git_places;
  // The repository git uses from each folder (and words and variables that place it) of the call.
  std::map<std::string, GitRepository> git_repositories;
  std::set<std::string> linked_known;  // the identities of those found harmless
  // What may still be read of such files to find them in a package store, for the whole call.
  std::size_t hashed_bytes = kMostHashedBytes;
  // The package stores' version folders where the call's project keeps such files, by the file
  // system (device) they are on: found once, however many files are looked up in them.
  std::map<unsigned long long, std::vector<std::string>> store_versions;
  // Where the other names of such files lie in the project (other_names.h): what it has listed
  // serves every file of the call in the same project.
  std::shared_ptr<OtherNames> other_names;
  std::filesystem::path other_names_root;
  // Such files noted while a listing is read, judged once it is read whole (linked_files.h).
  struct DeferredLink {
    std::filesystem::path real;
    struct stat status;
    std::filesystem::path root;
    std::string written;
  };
  std::vector<DeferredLink> deferred_links;
  // The app's key folders, written and resolved (base::app_key_folder_forms()), found once for
  // every path the call's words name.
  std::optional<std::vector<std::filesystem::path>> key_folder_forms;

  const std::vector<std::filesystem::path>& key_folders() {
    if (!key_folder_forms) key_folder_forms = base::app_key_folder_forms();
    return *key_folder_forms;
  }

  // False, and nothing taken, when the budget has none left.
  bool take_names(std::size_t count) {
    if (count > names) return false;
    names -= count;
    return true;
  }
  bool take_entry() {
    if (entries == 0) {
      entries_spent = true;
      return false;
    }
    --entries;
    return true;
  }
  // The time git may still take for this call; zero when it is used up.
  std::chrono::milliseconds git_time_left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(git_until - std::chrono::steady_clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds{0};
  }
};

}  // namespace kestrune::commands::permissions

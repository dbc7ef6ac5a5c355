#include "commands/permissions/linked_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_key_folders.h"
#include "commands/permissions/read_paths.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Identity = std::pair<unsigned long long, unsigned long long>;
using ProjectLinks = ReadBudget::ProjectLinks;

Identity identity_of(const struct stat& status) {
  return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

std::string identity_text(const struct stat& status) {
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// One walk of the whole project, links not followed, within as many entries as a call may list:
// the names of its files of more than one name, by identity. It has an allowance of its own, so
// that a call's globs and walks keep theirs.
ProjectLinks walk_project(const fs::path& root, const std::vector<fs::path>& key_folders) {
  ProjectLinks links;
  std::size_t entries = kMostEntries;
  std::deque<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.front());
    folders.pop_front();
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return links;  // a folder it cannot list may hold another name
    while (struct dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (entries-- == 0) {
        ::closedir(listing);
        return links;
      }
      struct stat status {};
      if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const fs::path path = folder / std::string(name);
      if (S_ISDIR(status.st_mode)) {
        folders.push_back(path);
        continue;
      }
      if (!S_ISREG(status.st_mode) || status.st_nlink < 2) continue;
      if (denied_pattern(path) || base::in_folders(path, key_folders))
        links.protected_names.insert(identity_of(status));
      else ++links.plain[identity_of(status)];
    }
    ::closedir(listing);
  }
  links.complete = true;
  return links;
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

// The file is pnpm's store entry for its own content: a store's "v<N>/files/<2 hex>/<rest>" (with
// "-exec" for an executable) named by the SHA-512 of what the file holds is that very file.
bool is_package_store_entry(const fs::path& real, const fs::path& root, const struct stat& status, ReadBudget& budget) {
  const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  if (!below_node_modules(real, root) || size > budget.hashed_bytes) return false;
  const auto& versions = store_versions(root, status.st_dev, budget);
  if (versions.empty()) return false;
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat opened {};
  std::optional<std::string> hex;
  // Hashed through the very file judged: the name cannot be swapped between the look and the read.
  if (::fstat(fd, &opened) == 0 && identity_of(opened) == identity_of(status)) {
    const auto now = static_cast<std::size_t>(std::max<off_t>(opened.st_size, 0));
    if (now <= budget.hashed_bytes) {
      budget.hashed_bytes -= now;
      hex = sha512_hex(fd, now);
    }
  }
  ::close(fd);
  if (!hex) return false;
  for (const auto& version : versions) {
    const std::string entry = version + "/files/" + hex->substr(0, 2) + "/" + hex->substr(2);
    for (const std::string& name : {entry, entry + "-exec"}) {
      struct stat stored {};
      if (::lstat(name.c_str(), &stored) == 0 && S_ISREG(stored.st_mode) && identity_of(stored) == identity_of(status))
        return true;
    }
  }
  return false;
}

}  // namespace

std::string other_names_text(std::string_view written) {
  return "'" + std::string(written) +
         "' is a hard link: the same file may have a name outside the project or a protected one, and an approval "
         "covers this very file only";
}

void note_other_names(const fs::path& real, const fs::path& root, std::string_view written, ReadBudget& budget) {
  struct stat status {};
  if (::stat(real.c_str(), &status) == 0) note_other_names(real, status, root, written, budget);
}

void note_other_names(const fs::path& real, const struct stat& status, const fs::path& root, std::string_view written,
                      ReadBudget& budget) {
  if (!S_ISREG(status.st_mode) || status.st_nlink < 2) return;
  const std::string identity = identity_text(status);
  if (budget.linked_known.contains(identity)) return;
  const bool judged =
      std::ranges::any_of(budget.linked, [&](const ReadBudget::LinkedFile& f) { return f.identity == identity; });
  if (!judged) {
    bool known = is_package_store_entry(real, root, status, budget);
    if (!known) {
      if (!budget.project_links) budget.project_links = walk_project(root, budget.key_folders());
      const auto& links = *budget.project_links;
      const auto plain = links.plain.find(identity_of(status));
      known = links.complete && !links.protected_names.contains(identity_of(status)) && plain != links.plain.end() &&
              plain->second >= status.st_nlink;
    }
    if (known) {
      budget.linked_known.insert(identity);
      return;
    }
  }
  budget.linked.push_back({std::string(written), identity});
}

}  // namespace kestrune::commands::permissions

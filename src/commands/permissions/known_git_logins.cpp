#include "commands/permissions/known_git_logins.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/text_lines.h"
#include "process/secret_env.h"
#include "tx_git/run_git.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostStoreBytes = 1024 * 1024;
constexpr std::size_t kMostModuleEntries = 512;

// What decides whether a file changed: gone or there, and which file with which contents'
// length and times (a rename by `git config` names another inode).
struct Stamp {
  std::string path;
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  long long changed_ns = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

long long nanoseconds(const timespec& time) { return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

Stamp stamp_of(const std::string& path) {
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) return {path};
  return {path, true, seen.st_dev, seen.st_ino, seen.st_size, nanoseconds(seen.st_mtim), nanoseconds(seen.st_ctim)};
}

struct Known {
  std::vector<std::string> watched;  // the files a new reading is due for when one changes
  std::vector<Stamp> stamps;
  std::vector<base::LoginText> logins;
};

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string home() { return env_text("HOME"); }

std::string config_home() {
  const std::string xdg = env_text("XDG_CONFIG_HOME");
  return xdg.empty() ? home() + "/.config" : xdg;
}

// The stores git's credential-store reads where its helper names no file of its own.
std::vector<std::string> default_stores() { return {home() + "/.git-credentials", config_home() + "/git/credentials"}; }

// The files git reads settings from wherever it runs, there or not yet.
std::vector<std::string> user_files() {
  std::vector<std::string> files = {"/etc/gitconfig", home() + "/.gitconfig", config_home() + "/git/config"};
  for (const char* name : {"GIT_CONFIG_SYSTEM", "GIT_CONFIG_GLOBAL"})
    if (const std::string named = env_text(name); !named.empty()) files.push_back(named);
  for (auto& store : default_stores()) files.push_back(std::move(store));
  return files;
}

std::string absolute_in(std::string_view path, std::string_view dir) {
  if (path.starts_with('/')) return std::string(path);
  if (path.starts_with("~/")) return home() + std::string(path.substr(1));
  return std::string(dir) + "/" + std::string(path);
}

// The file a credential-store helper's text names with --file, if any.
std::optional<std::string> store_file(std::string_view helper) {
  std::istringstream words{std::string(helper)};
  std::string word;
  if (!(words >> word) || (word != "store" && !word.ends_with("git-credential-store"))) return std::nullopt;
  while (words >> word) {
    if (word.starts_with("--file=")) return word.substr(7);
    if (word == "--file" && words >> word) return word;
  }
  return std::nullopt;
}

// A setting's key as git compares it: ASCII letters without case.
std::string lower_key(std::string_view key) {
  std::string lower(key);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool is_proxy_key(std::string_view key) { return lower_key(key).ends_with(".proxy"); }

bool is_helper_key(std::string_view key) {
  const std::string lower = lower_key(key);
  return lower.starts_with("credential.") && lower.ends_with(".helper");
}

// The logins of one setting: every address in its key or value, a proxy's, and what of it is a
// credential (a helper's secrets, a header's value and its last word, a password).
void add_setting_logins(std::string_view key, std::string_view value, std::vector<base::LoginText>& logins) {
  base::add_address_logins(key, logins);
  base::add_address_logins(value, logins);
  if (is_proxy_key(key)) base::add_proxy_login(value, logins);
  for (const auto& secret : process::git_setting_credentials(key, value)) {
    base::add_lone_login(secret, logins);
    if (is_helper_key(key)) logins.push_back({"password=" + secret, "password=***"});
    if (const auto blank = secret.find_last_of(" \t"); blank != std::string::npos)
      base::add_lone_login(std::string_view(secret).substr(blank + 1), logins);
  }
}

struct Reading {
  std::vector<base::LoginText> logins;
  std::vector<std::string> watched;
  std::vector<std::string> stores;
};

// git's listing of settings, `git config --list -z`, with each setting's origin before it where
// `with_origin`: a setting is "key\nvalue" (a key alone where it has no value), "\0" after each.
void read_listing(std::string_view listing, bool with_origin, std::string_view dir, Reading& reading) {
  bool origin_next = with_origin;
  for (std::size_t start = 0; start < listing.size();) {
    const auto end = std::min(listing.find('\0', start), listing.size());
    const std::string_view item = listing.substr(start, end - start);
    start = end + 1;
    if (origin_next) {
      origin_next = false;
      if (item.starts_with("file:")) reading.watched.push_back(absolute_in(item.substr(5), dir));
      continue;
    }
    origin_next = with_origin;
    const auto line_end = item.find('\n');
    const std::string_view key = item.substr(0, line_end);
    const std::string_view value = line_end == std::string_view::npos ? std::string_view() : item.substr(line_end + 1);
    add_setting_logins(key, value, reading.logins);
    if (is_helper_key(key))
      if (auto named = store_file(value)) reading.stores.push_back(absolute_in(*named, dir));
  }
}

void read_settings_file(const std::string& file, std::string_view dir, Reading& reading) {
  reading.watched.push_back(file);
  if (auto listing = tx_git::run_git_for_path(dir, {"config", "--file", file, "--list", "-z"}))
    read_listing(*listing, false, dir, reading);
}

// The settings of every submodule's own repository below the repository's "modules" folder.
void read_modules(const std::string& common_dir, Reading& reading) {
  const std::string modules = common_dir + "/modules";
  reading.watched.push_back(modules);
  std::error_code error;
  std::size_t entries = 0;
  for (fs::recursive_directory_iterator it(modules, error), end; !error && it != end && entries < kMostModuleEntries;
       it.increment(error), ++entries) {
    if (it->path().filename() == "config" && it->is_regular_file(error))
      read_settings_file(it->path().string(), common_dir, reading);
  }
}

void read_store(const std::string& path, Reading& reading) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string text(kMostStoreBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  base::add_address_logins(text, reading.logins);
}

Known read_folder(const std::string& dir) {
  Reading reading;
  reading.watched = user_files();
  reading.watched.push_back(dir + "/.git");
  reading.stores = default_stores();
  if (auto listing = tx_git::run_git_for_path(dir, {"config", "--list", "-z", "--show-origin"}))
    read_listing(*listing, true, dir, reading);
  if (auto located = tx_git::run_git_for_path(dir, {"rev-parse", "--path-format=absolute", "--git-common-dir",
                                                     "--git-dir"})) {
    if (const auto paths = base::split_lines(*located); paths.size() == 2) {
      const std::string common_dir(paths[0]);
      reading.watched.push_back(common_dir + "/config");
      reading.watched.push_back(std::string(paths[1]) + "/config.worktree");
      read_modules(common_dir, reading);
    }
  }
  // A bare repository has no work tree, and no ".gitmodules" git reads.
  const auto top = tx_git::run_git_for_path(dir, {"rev-parse", "--show-toplevel"});
  if (const auto lines = top ? base::split_lines(*top) : std::vector<std::string_view>{};
      !lines.empty() && !lines.front().empty()) {
    const std::string gitmodules = std::string(lines.front()) + "/.gitmodules";
    std::error_code error;
    if (fs::is_regular_file(gitmodules, error))
      read_settings_file(gitmodules, dir, reading);
    else
      reading.watched.push_back(gitmodules);
  }
  for (const auto& store : reading.stores) {
    reading.watched.push_back(store);
    read_store(store, reading);
  }
  Known known;
  known.watched = std::move(reading.watched);
  for (const auto& path : known.watched) known.stamps.push_back(stamp_of(path));
  known.logins = std::move(reading.logins);
  return known;
}

bool changed(const Known& known) {
  for (const auto& stamp : known.stamps)
    if (stamp_of(stamp.path) != stamp) return true;
  // The user's files may have moved with HOME or XDG_CONFIG_HOME since.
  for (const auto& file : user_files())
    if (std::ranges::find(known.watched, file) == known.watched.end()) return true;
  return false;
}

struct Cache {
  std::mutex mutex;
  std::map<std::string, Known, std::less<>> folders;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

std::vector<base::LoginText> known_git_logins(std::string_view folder) {
  auto& all = cache();
  std::lock_guard lock(all.mutex);
  // The user's own settings and stores, read wherever no repository is.
  all.folders.try_emplace("/");
  if (!folder.empty() && folder.starts_with('/')) all.folders.try_emplace(std::string(folder));
  std::vector<base::LoginText> logins;
  for (auto it = all.folders.begin(); it != all.folders.end();) {
    std::error_code error;
    if (!fs::is_directory(it->first, error)) {
      it = all.folders.erase(it);
      continue;
    }
    auto& known = it->second;
    if (known.stamps.empty() || changed(known)) known = read_folder(it->first);
    logins.insert(logins.end(), known.logins.begin(), known.logins.end());
    ++it;
  }
  return base::ordered_logins(std::move(logins));
}

std::string without_known_logins(std::string_view text, std::string_view folder) {
  const auto logins = known_git_logins(folder);
  return base::masked_logins(text, logins);
}

}  // namespace kestrune::commands::permissions

#include "process/confinement.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "process/child_process.h"

namespace kestrune::process {
namespace {

namespace fs = std::filesystem;

// -1: probe; 0 or 1: what a test said.
std::atomic<int> availability_override{-1};

bool folder_exists(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string home_to_hide(const Confinement& where) {
  if (where.hidden_home) return *where.hidden_home;
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// Normal form without a trailing "/", so that the same folder is the same text.
std::string clean(const std::string& path) {
  std::string text = fs::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void add(std::vector<std::string>& out, std::initializer_list<std::string_view> words) {
  for (auto word : words) out.emplace_back(word);
}

}  // namespace

std::vector<std::string> confined_options(const Confinement& where) {
  std::vector<std::string> out = {"--die-with-parent", "--new-session", "--unshare-all"};
  if (where.network) out.emplace_back("--share-net");
  add(out, {"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"});
  // Users' files give way to empty read-only folders; the temporary folders to private ones.
  std::vector<std::string> emptied;
  for (std::string_view folder : {"/home", "/root", "/run/user", "/mnt", "/media", "/srv"}) {
    if (folder_exists(fs::path(folder))) emptied.emplace_back(folder);
  }
  const fs::path home(home_to_hide(where));
  if (home.is_absolute() && clean(home.string()) != "/" && folder_exists(home)) emptied.push_back(clean(home.string()));
  // The workspace itself is never emptied, whatever holds it.
  const std::string workspace = where.workspace.empty() ? "" : clean(where.workspace);
  std::erase_if(emptied, [&](const std::string& folder) { return folder == workspace; });
  // The temporary folders first: a HOME inside one is emptied within the private copy.
  for (std::string_view folder : {"/tmp", "/var/tmp"}) add(out, {"--tmpfs", folder});
  add(out, {"--dir", kConfinedHome});
  // Then the rest, outer paths before the paths inside them, so that a workspace inside a hidden
  // folder stays visible and a hidden folder inside the workspace stays hidden.
  struct Mount {
    std::string path;
    std::string_view how;
  };
  std::vector<Mount> mounts;
  for (const auto& folder : emptied) mounts.push_back({folder, "--tmpfs"});
  for (const auto& seen : where.visible) {
    if (path_exists(seen)) mounts.push_back({clean(seen), "--ro-bind"});
  }
  if (!workspace.empty()) mounts.push_back({workspace, "--bind"});
  const auto depth = [](const std::string& path) {
    const fs::path parts(path);
    return std::distance(parts.begin(), parts.end());
  };
  std::stable_sort(mounts.begin(), mounts.end(),
                   [&](const Mount& a, const Mount& b) { return depth(a.path) < depth(b.path); });
  for (const auto& mount : mounts) {
    if (mount.how == "--tmpfs") {
      add(out, {"--tmpfs", mount.path});
    } else {
      add(out, {mount.how, mount.path, mount.path});
    }
  }
  // Rewritten, such a path would point a tool elsewhere (a worktree's link to its repository).
  for (const auto& kept : where.read_only_inside) {
    if (path_exists(kept)) add(out, {"--ro-bind", kept, kept});
  }
  // After the binds, so a workspace below one of them stays writable.
  for (const auto& folder : emptied) add(out, {"--remount-ro", folder});
  // Variables that name folders of the real HOME or the user's session, which are gone in here.
  for (std::string_view name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}) {
    add(out, {"--unsetenv", name});
  }
  add(out, {"--setenv", "HOME", kConfinedHome, "--setenv", "TMPDIR", "/tmp", "--chdir",
            where.workspace.empty() ? std::string_view(kConfinedHome) : std::string_view(where.workspace)});
  return out;
}

namespace {

// What is known of bubblewrap here: not yet tried, it cannot start programs, it starts them, or
// it started them and then stopped (new runs ask the user again; runs already admitted keep
// being confined and fail rather than run unconfined).
enum class Known : int { untried = -1, unavailable = 0, available = 1, lost = 2 };
std::atomic<int> known{static_cast<int>(Known::untried)};
std::mutex probing;

Known known_now() { return static_cast<Known>(known.load()); }

bool probe() {
  std::error_code error;
  std::string folder = (fs::temp_directory_path(error) / "kestrune-confine-XXXXXX").string();
  if (error || !::mkdtemp(folder.data())) return false;
  RunOptions options;
  options.timeout = std::chrono::seconds(20);
  Confinement where;
  where.workspace = folder;
  auto ran = run_in_bubblewrap("bwrap", confined_options(where), "true", {}, options);
  fs::remove(folder, error);
  return ran && ran->succeeded();
}

// bubblewrap itself refused to start the program (it says why on its error stream, as
// "bwrap: ..."), or could not be started at all (nor, then, can it be told from a program that
// could not be started inside: the probe tells them apart).
bool refused_by_bubblewrap(const std::expected<RunResult, std::string>& ran) {
  if (!ran) return true;
  return ran->ending == Ending::Exited && ran->exit_code == 1 && ran->err.bytes.starts_with("bwrap: ");
}

}  // namespace

bool confinement_available() {
  if (const int said = availability_override.load(); said >= 0) return said == 1;
  if (const Known now = known_now(); now != Known::untried) return now == Known::available;
  std::lock_guard lock(probing);
  if (known_now() == Known::untried) known.store(static_cast<int>(probe() ? Known::available : Known::unavailable));
  return known_now() == Known::available;
}

std::expected<RunResult, std::string> run_confined(const Confinement& where, std::string program,
                                                   std::vector<std::string> args, const RunOptions& options) {
  // The sandbox is a pid namespace of its own, ended with the run.
  const auto confined = [&] { return run_in_bubblewrap("bwrap", confined_options(where), program, args, options); };
  if (const int said = availability_override.load(); said >= 0) return said == 1 ? confined() : run(program, args, options);
  const Known before = known_now();
  if (before == Known::unavailable) return run(program, args, options);
  // No probe first: the confined start itself tells whether bubblewrap works.
  auto ran = confined();
  if (!refused_by_bubblewrap(ran)) {
    if (before == Known::untried) {
      int untried = static_cast<int>(Known::untried);
      known.compare_exchange_strong(untried, static_cast<int>(Known::available));
    }
    return ran;
  }
  // Either bubblewrap cannot start programs here, or this program's own failure looked like its.
  std::lock_guard lock(probing);
  if (probe()) {
    known.store(static_cast<int>(Known::available));
    return ran;
  }
  if (before == Known::untried && known_now() != Known::available && known_now() != Known::lost) {
    // Never worked in this process: as where the first probe says so, the program runs as it is
    // (the features that need confinement asked the user before their run).
    known.store(static_cast<int>(Known::unavailable));
    return run(program, args, options);
  }
  known.store(static_cast<int>(Known::lost));
  return ran;
}

void set_confinement_available_for_tests(std::optional<bool> available) {
  availability_override.store(available ? (*available ? 1 : 0) : -1);
}

std::string unconfined_refusal(std::string_view action) {
  return "Agents' commands would run unconfined here (bubblewrap is not available): confirm to " +
         std::string(action);
}

std::expected<void, std::string> check_unconfined_consent(std::optional<bool> allow_unconfined,
                                                          std::string_view action) {
  // The user's word settles it; only without it does the answer wait for the probe.
  if (allow_unconfined.value_or(false) || confinement_available()) return {};
  return std::unexpected(unconfined_refusal(action));
}

}  // namespace kestrune::process

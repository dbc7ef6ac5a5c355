#include "commands/worktree/arena_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/clock.h"
#include "base/fd_writes.h"
#include "base/os_errors.h"
#include "base/uuid.h"
#include "base/unique_fd.h"
#include "base/utf8.h"

namespace kestrune::commands::worktree {
namespace {

namespace fs = std::filesystem;

}  // namespace

fs::path arenas_dir() {
  const char* home = std::getenv("HOME");
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = home ? fs::path(home) : tmp ? fs::path(tmp) : fs::path("/tmp");
  return root / ".kestruneapp" / "arenas";
}

fs::path arena_dir(std::string_view arena_id) { return arenas_dir() / std::string(arena_id); }
fs::path arena_file(std::string_view arena_id) { return arena_dir(arena_id) / "arena.json"; }
fs::path logs_dir(std::string_view arena_id) { return arena_dir(arena_id) / ".logs"; }

std::string agent_worktree_dir(std::string_view arena_id, std::string_view name) {
  return base::to_utf8_lossy((arena_dir(arena_id) / "worktrees" / std::string(name)).string());
}

fs::path agent_log_file(std::string_view arena_id, std::string_view agent_id) {
  return logs_dir(arena_id) / (std::string(agent_id) + ".jsonl");
}

bool is_single_name(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

std::string iso8601_of(std::int64_t unix_seconds) {
  if (unix_seconds < 0) unix_seconds = 0;
  const std::chrono::sys_seconds at{std::chrono::seconds(unix_seconds)};
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{at - day};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text.data();
}

std::string now_iso8601() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return iso8601_of(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

namespace store {

std::expected<std::optional<Arena>, std::string> load_arena(std::string_view arena_id) {
  if (!is_single_name(arena_id)) return std::optional<Arena>();
  const fs::path file = arena_file(arena_id);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::optional<Arena>();
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("Read arena.json: " + base::os_error_text(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected("Read arena.json: " + base::os_error_text(errno));
  // The file is read as UTF-8 text: bytes that are not are a failure to read it, not to parse it.
  const std::string bytes = std::move(text).str();
  if (!base::is_valid_utf8(bytes)) return std::unexpected("Read arena.json: stream did not contain valid UTF-8");
  auto arena = records::from_text<Arena>(bytes);
  if (!arena) return std::unexpected("Parse arena.json: " + arena.error());
  if (arena->reviews && arena->reviews->empty()) arena->reviews.reset();
  return std::optional<Arena>(std::move(*arena));
}

std::expected<void, std::string> save_arena(const Arena& arena) {
  if (!is_single_name(arena.id)) return std::unexpected("Write arena.json: invalid arena id");
  auto text = records::try_to_pretty_text(arena);
  if (!text) return std::unexpected("Serialize arena: " + text.error());
  const fs::path file = arena_file(arena.id);
  fs::path temporary = file;
  temporary += ".tmp-" + base::uuid_v4_text().substr(0, 8);
  base::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected("Write arena.json: " + base::os_error_text(errno));
  if (!base::write_all(fd.get(), *text) || ::fsync(fd.get()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected("Write arena.json: " + base::os_error_text(error));
  }
  fd.reset();
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected("Write arena.json: " + base::os_error_text(error));
  }
  return {};
}

std::expected<void, std::string> append_activity(std::string_view arena_id, std::string_view agent_id,
                                                 const AgentActivity& activity) {
  if (!is_single_name(arena_id) || !is_single_name(agent_id)) return std::unexpected("Open log: invalid id");
  auto line = records::try_to_text(activity);
  if (!line) return std::unexpected("Serialize activity: " + line.error());
  *line += '\n';
  auto appended = base::append_line(agent_log_file(arena_id, agent_id), *line, 0600);
  if (appended) return {};
  const bool opening = appended.error().step == base::AppendFailure::Step::open;
  return std::unexpected((opening ? "Open log: " : "Write log: ") + base::os_error_text(appended.error().error));
}

std::vector<AgentActivity> parse_activity_log(std::string_view text) {
  std::vector<AgentActivity> entries;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (auto entry = records::from_text<AgentActivity>(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<AgentActivity> read_activity_log(std::string_view arena_id, std::string_view agent_id) {
  if (!is_single_name(arena_id) || !is_single_name(agent_id)) return {};
  std::ifstream in(agent_log_file(arena_id, agent_id), std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_activity_log(text.str());
}

std::vector<Arena> list_arenas() {
  std::vector<Arena> arenas;
  std::error_code error;
  fs::directory_iterator entries(arenas_dir(), error);
  if (error) return arenas;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code kind_error;
    if (!fs::is_directory(it->path(), kind_error)) continue;
    auto loaded = load_arena(it->path().filename().string());
    if (loaded && *loaded) arenas.push_back(std::move(**loaded));
    if (error) break;
  }
  std::stable_sort(arenas.begin(), arenas.end(),
                   [](const Arena& a, const Arena& b) { return a.created_at > b.created_at; });
  return arenas;
}

}  // namespace store

}  // namespace kestrune::commands::worktree

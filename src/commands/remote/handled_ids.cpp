#include "commands/remote/handled_ids.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/logger.h"
#include "commands/remote/remote_state.h"

namespace kestrune::commands::remote {
namespace fs = std::filesystem;
namespace brivel = tx_brivel_core;
namespace {

auto log() { return base::logger_for("kestrune_lib::commands::remote"); }

constexpr const char* kKindKeys[] = {"tasks", "toolCalls", "frames"};
constexpr HandledKind kKinds[] = {HandledKind::task, HandledKind::tool_call, HandledKind::frame};

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path journal_of(const fs::path& file) { return fs::path(file.string() + ".log"); }

std::optional<std::pair<std::string, std::int64_t>> read_entry(const nlohmann::json& entry) {
  if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) return std::nullopt;
  const auto at = entry.contains("at") && entry["at"].is_number_integer() ? entry["at"].get<std::int64_t>() : 0;
  return std::pair{entry["id"].get<std::string>(), at};
}

}  // namespace

HandledIds::HandledIds(std::optional<fs::path> file, std::int64_t window_seconds) : file_(std::move(file)) {
  if (!file_) return;
  load(unix_now() - window_seconds);
  // The journal of the last run goes into the file, less what has left the window.
  compact();
}

void HandledIds::load(std::int64_t oldest) {
  auto keep_if_recent = [&](HandledKind kind, const nlohmann::json& entry) {
    if (auto read = read_entry(entry); read && read->second >= oldest) keep(kind, std::move(read->first), read->second);
  };
  if (auto text = read_text(*file_)) {
    auto saved = nlohmann::json::parse(*text, nullptr, false);
    if (!saved.is_object()) {
      log()->warn("Brivel: the handled ids in {} cannot be read; starting afresh", file_->string());
    } else {
      for (auto kind : kKinds) {
        auto list = saved.find(kKindKeys[static_cast<int>(kind)]);
        if (list == saved.end() || !list->is_array()) continue;
        for (const auto& entry : *list) keep_if_recent(kind, entry);
      }
    }
  }
  // One entry a line; a line cut short by a crash is skipped.
  if (auto text = read_text(journal_of(*file_))) {
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      auto entry = nlohmann::json::parse(line, nullptr, false);
      if (!entry.is_object() || !entry.contains("kind") || !entry["kind"].is_string()) continue;
      for (auto kind : kKinds)
        if (entry["kind"] == kKindKeys[static_cast<int>(kind)]) keep_if_recent(kind, entry);
    }
  }
}

void HandledIds::keep(HandledKind kind, std::string id, std::int64_t at) {
  const auto k = static_cast<int>(kind);
  if (!ids_[k].insert(id).second) return;
  entries_[k].push_back({std::move(id), at});
}

void HandledIds::compact() {
  nlohmann::json saved = nlohmann::json::object();
  for (auto kind : kKinds) {
    auto list = nlohmann::json::array();
    for (const auto& entry : entries_[static_cast<int>(kind)]) list.push_back({{"id", entry.id}, {"at", entry.at}});
    saved[kKindKeys[static_cast<int>(kind)]] = std::move(list);
  }
  auto text = saved.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto written = base::write_file_atomically(*file_, text); !written) {
    log()->warn("Brivel: cannot keep the handled ids in {}: {}", file_->string(), written.error());
    return;
  }
  std::error_code ignored;
  fs::remove(journal_of(*file_), ignored);
}

// One line at the journal's end, on disk before the frame is acted on: a whole rewrite for each
// frame would cost more with every frame kept.
void HandledIds::append(HandledKind kind, const std::string& id, std::int64_t at) {
  const auto journal = journal_of(*file_);
  const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    log()->warn("Brivel: cannot keep the handled ids in {}: {}", journal.string(), std::strerror(errno));
    return;
  }
  const std::string line =
      nlohmann::json{{"kind", kKindKeys[static_cast<int>(kind)]}, {"id", id}, {"at", at}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace) +
      "\n";
  const auto written = ::write(fd, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size()) || ::fdatasync(fd) != 0)
    log()->warn("Brivel: cannot keep the handled ids in {}: {}", journal.string(), std::strerror(errno));
  ::close(fd);
}

bool HandledIds::first_time(HandledKind kind, const std::string& id) {
  std::lock_guard lock(mutex_);
  if (ids_[static_cast<int>(kind)].contains(id)) return false;
  const auto now = unix_now();
  keep(kind, id, now);
  if (file_) append(kind, id, now);
  return true;
}

std::optional<fs::path> handled_ids_path(state::AppState& state, const brivel::Bytes32& peer_public_key) {
  auto identity = identity_path(state);
  if (!identity) return std::nullopt;
  const auto digest = brivel::blake3_hash({reinterpret_cast<const char*>(peer_public_key.data()), peer_public_key.size()});
  return identity->parent_path() / ("handled-" + brivel::hex_encode(std::span(digest.data(), 16)) + ".json");
}

}  // namespace kestrune::commands::remote

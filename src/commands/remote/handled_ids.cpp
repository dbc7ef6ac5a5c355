#include "commands/remote/handled_ids.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/logger.h"
#include "knowledge/sqlite.h"

namespace kestrune::commands::remote {
namespace fs = std::filesystem;
namespace brivel = tx_brivel_core;
namespace sqlite = knowledge::sqlite;
namespace {

auto log() { return base::logger_for("kestrune_lib::commands::remote"); }

// Every commit is on disk before the frame it records is acted on.
constexpr std::string_view kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS handled (key TEXT PRIMARY KEY NOT NULL, at INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS handled_at ON handled(at);";

// An entry's time is refreshed when it had left the window (it counts as new then).
constexpr std::string_view kRecord =
    "INSERT INTO handled(key, at) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET at = excluded.at "
    "WHERE handled.at < ?3";
// A few of the oldest entries past the window go with each record, so pruning never stalls one.
constexpr std::string_view kPrune =
    "DELETE FROM handled WHERE key IN (SELECT key FROM handled WHERE at < ?1 ORDER BY at LIMIT 64)";
constexpr std::string_view kImport =
    "INSERT INTO handled(key, at) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET at = max(at, excluded.at)";

constexpr std::size_t kLargeImport = 10'000;

// The names an older version's files gave the kinds.
constexpr const char* kLegacyKeys[] = {"tasks", "toolCalls", "frames"};
constexpr HandledKind kKinds[] = {HandledKind::task, HandledKind::tool_call, HandledKind::frame};

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One key for the pairing, the kind and the id: a fixed size whatever the id holds.
std::string entry_key(const std::string& pairing, HandledKind kind, const std::string& id) {
  std::string material = pairing;
  material += '\0';
  material += static_cast<char>('0' + static_cast<int>(kind));
  material += '\0';
  material += id;
  const auto digest = brivel::blake3_hash(material);
  return brivel::hex_encode(std::span(digest.data(), 16));
}

const std::string kLost =
    "; frames the paired device sent before may be acted on again if the relay plays them";

std::expected<sqlite::Connection, std::string> open_store(const fs::path& file) {
  auto db = sqlite::Connection::open(file.string());
  if (!db) return std::unexpected(db.error());
  if (auto made = db->execute_batch(kSchema); !made) return std::unexpected(made.error());
  return db;
}

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What an older version kept for one pairing ("handled-{pairing}.json" and its ".log" journal),
// less what has left the window; nothing when the file does not read.
std::optional<std::vector<HandledIds::Entry>> legacy_entries(const fs::path& file, const std::string& pairing,
                                                             std::int64_t oldest) {
  std::vector<HandledIds::Entry> entries;
  auto take = [&](HandledKind kind, const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) return;
    const auto at = entry.contains("at") && entry["at"].is_number_integer() ? entry["at"].get<std::int64_t>() : 0;
    if (at >= oldest) entries.push_back({pairing, kind, entry["id"].get<std::string>(), at});
  };
  bool readable = true;
  if (auto text = read_text(file)) {
    auto saved = nlohmann::json::parse(*text, nullptr, false);
    readable = saved.is_object();
    for (auto kind : kKinds) {
      if (!readable) break;
      auto list = saved.find(kLegacyKeys[static_cast<int>(kind)]);
      if (list == saved.end() || !list->is_array()) continue;
      for (const auto& entry : *list) take(kind, entry);
    }
  }
  // One entry a line; a line cut short by a crash is skipped.
  if (auto text = read_text(fs::path(file.string() + ".log"))) {
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      auto entry = nlohmann::json::parse(line, nullptr, false);
      if (!entry.is_object() || !entry.contains("kind") || !entry["kind"].is_string()) continue;
      for (auto kind : kKinds)
        if (entry["kind"] == kLegacyKeys[static_cast<int>(kind)]) take(kind, entry);
    }
  }
  if (!readable) return std::nullopt;
  return entries;
}

void remove_companions(const fs::path& file) {
  std::error_code ignored;
  fs::remove(fs::path(file.string() + "-wal"), ignored);
  fs::remove(fs::path(file.string() + "-shm"), ignored);
}

}  // namespace

HandledIds::HandledIds(std::optional<fs::path> file, std::int64_t window_seconds)
    : file_(std::move(file)), window_(window_seconds) {}

HandledIds::~HandledIds() = default;

std::shared_ptr<HandledIds> HandledIds::open(std::optional<fs::path> file, std::int64_t window_seconds) {
  auto ids = std::make_shared<HandledIds>(std::move(file), window_seconds);
  if (ids->file_) {
    std::lock_guard lock(ids->mutex_);
    if (auto ready = ids->prepare_store(); !ready) {
      ids->warn("The record of handled frames at " + ids->file_->string() + " " + std::string(kUnwritableStore) +
                " (" + ready.error() + "), so no task, tool call or answer of the paired device is acted on");
    }
  }
  return ids;
}

std::expected<void, std::string> HandledIds::prepare_store() {
  const fs::path& file = *file_;
  const fs::path folder = file.parent_path();
  std::error_code error;
  const bool had_folder = fs::is_directory(folder, error);
  const bool had_store = fs::exists(file, error);
  if (!had_folder) {
    fs::create_directories(folder, error);
    if (error) return std::unexpected(error.message());
    ::chmod(folder.c_str(), 0700);
  }
  // A journal left by a removed store belongs to nothing now.
  if (!had_store) remove_companions(file);
  auto db = open_store(file);
  if (!db && had_store) {
    // Set aside rather than written over: it is the user's to look into.
    const fs::path aside(file.string() + ".unreadable");
    const std::string why = db.error();
    fs::rename(file, aside, error);
    if (error) return std::unexpected(why);
    remove_companions(file);
    warn("The record of handled frames at " + file.string() + " cannot be read (" + why + "); it was set aside as " +
         aside.string() + " and a new one begun" + kLost);
    db = open_store(file);
  }
  if (!db) return std::unexpected(db.error());
  db_ = std::make_unique<sqlite::Connection>(std::move(*db));
  if (had_folder && !had_store) warn("The record of handled frames at " + file.string() + " was removed" + kLost);
  if (had_folder) return {};
  // A first start: what an older version kept beside the folder comes in, once.
  for (const auto& item : fs::directory_iterator(folder.parent_path(), error)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with("handled-") || !name.ends_with(".json")) continue;
    const std::string pairing = name.substr(8, name.size() - 8 - 5);
    auto entries = legacy_entries(item.path(), pairing, unix_now() - window_);
    if (!entries) {
      warn("The record of handled frames at " + item.path().string() + " cannot be read" + kLost);
    } else if (auto kept = import_entries(*entries); !kept) {
      return std::unexpected(kept.error());
    }
    std::error_code ignored;
    fs::remove(item.path(), ignored);
    fs::remove(fs::path(item.path().string() + ".log"), ignored);
  }
  return {};
}

void HandledIds::warn(std::string text) {
  log()->warn("Brivel: {}", text);
  warning_ = std::move(text);
}

std::optional<std::string> HandledIds::warning() const {
  std::lock_guard lock(mutex_);
  return warning_;
}

std::expected<bool, std::string> HandledIds::first_time(const std::string& pairing, HandledKind kind,
                                                        const std::string& id) {
  const auto key = entry_key(pairing, kind, id);
  std::lock_guard lock(mutex_);
  if (!file_) return in_memory_.insert(key).second;
  if (!db_) return std::unexpected(warning_.value_or("no store"));
  return record(key, unix_now());
}

std::expected<bool, std::string> HandledIds::record(const std::string& key, std::int64_t at) {
  auto& db = *db_;
  if (auto begun = db.execute_batch("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  auto fail = [&](std::string error) -> std::expected<bool, std::string> {
    (void)db.execute_batch("ROLLBACK");
    return std::unexpected(std::move(error));
  };
  auto insert = db.prepare(kRecord);
  if (!insert) return fail(insert.error());
  if (auto bound = insert->bind_all(key, at, at - window_); !bound) return fail(bound.error());
  if (auto ran = insert->run(); !ran) return fail(ran.error());
  const bool first = db.changes() == 1;
  auto prune = db.prepare(kPrune);
  if (!prune) return fail(prune.error());
  if (auto bound = prune->bind_all(at - window_); !bound) return fail(bound.error());
  if (auto ran = prune->run(); !ran) return fail(ran.error());
  if (auto done = db.execute_batch("COMMIT"); !done) return fail(done.error());
  return first;
}

std::expected<void, std::string> HandledIds::record_all(const std::vector<Entry>& entries) {
  std::lock_guard lock(mutex_);
  return import_entries(entries);
}

std::expected<void, std::string> HandledIds::import_entries(const std::vector<Entry>& entries) {
  if (!file_) {
    for (const auto& e : entries) in_memory_.insert(entry_key(e.pairing, e.kind, e.id));
    return {};
  }
  if (!db_) return std::unexpected(warning_.value_or("no store"));
  // In key order, the rows go in at the end of the table's tree rather than all over it.
  std::vector<std::pair<std::string, std::int64_t>> rows;
  rows.reserve(entries.size());
  for (const auto& e : entries) rows.emplace_back(entry_key(e.pairing, e.kind, e.id), e.at);
  std::sort(rows.begin(), rows.end());
  auto& db = *db_;
  if (auto begun = db.execute_batch("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  // A large batch builds the time index once, in order, rather than row by row all over it.
  const bool large = rows.size() > kLargeImport;
  if (large) {
    if (auto dropped = db.execute_batch("DROP INDEX IF EXISTS handled_at"); !dropped) {
      (void)db.execute_batch("ROLLBACK");
      return std::unexpected(dropped.error());
    }
  }
  auto insert = db.prepare(kImport);
  for (const auto& [key, at] : rows) {
    std::expected<void, std::string> step = insert ? insert->bind_all(key, at) : std::unexpected(insert.error());
    if (step) step = insert->run();
    if (!step) {
      (void)db.execute_batch("ROLLBACK");
      return std::unexpected(step.error());
    }
    insert->reset();
  }
  if (large) {
    if (auto made = db.execute_batch("CREATE INDEX handled_at ON handled(at)"); !made) {
      (void)db.execute_batch("ROLLBACK");
      return std::unexpected(made.error());
    }
  }
  if (auto done = db.execute_batch("COMMIT"); !done) return std::unexpected(done.error());
  return {};
}

std::string handled_pairing_key(const brivel::Bytes32& peer_public_key) {
  const auto digest = brivel::blake3_hash({reinterpret_cast<const char*>(peer_public_key.data()), peer_public_key.size()});
  return brivel::hex_encode(std::span(digest.data(), 16));
}

}  // namespace kestrune::commands::remote

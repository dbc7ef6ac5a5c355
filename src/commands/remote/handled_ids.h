#pragma once
// What a paired device had handled here, so that nothing it sent is acted on twice: the seals of
// the frames whose replay would act (tasks, tool calls, permission answers, transfer answers), and
// the ids of tasks and tool calls, per pairing. Sealed frames carry no counter or time, so the
// relay could play a recorded one again after a reconnect or a restart; a frame or id handled once
// is never handled again while it is inside its window.
//
// Kept in an SQLite store ("{data folder}/.kestrune/brivel/handled/frames.sqlite"), one row per
// entry, looked up by its key and pruned by its time, so nothing is loaded when a device connects
// and a lookup costs the same after a year as on the first day. The folder is made with the store:
// a folder without its store means the store was removed, which is said in the log and on the
// pairing's page, as is a store that cannot be read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tx_brivel_core/crypto.h"

namespace kestrune::knowledge::sqlite {
class Connection;
}

namespace kestrune::commands::remote {

// A year: frames carry no time of their own, so this is how long a recorded one is refused.
inline constexpr std::int64_t kHandledWindowSeconds = 365LL * 24 * 60 * 60;

enum class HandledKind { task, tool_call, frame };

// Part of the warning of a store that cannot be written (as opposed to one whose record was lost).
inline constexpr std::string_view kUnwritableStore = "cannot be written";

class HandledIds {
 public:
  // Opens the store at `file`, or makes it (taking in what an older version kept in
  // "handled-*.json" files beside the folder); reads nothing but its schema. Without a file the
  // ids are kept in memory for the run.
  static std::shared_ptr<HandledIds> open(std::optional<std::filesystem::path> file,
                                          std::int64_t window_seconds = kHandledWindowSeconds);
  ~HandledIds();

  // Why the store does not hold what was handled before (removed, unreadable, or not writable),
  // as the log and the pairing's page say it; nothing while all is well.
  std::optional<std::string> warning() const;

  // True the first time `id` of `kind` comes for `pairing` (handled_pairing_key); it is on disk
  // before the answer. An error text when it cannot be written: the frame must then not be acted on.
  std::expected<bool, std::string> first_time(const std::string& pairing, HandledKind kind, const std::string& id);

  struct Entry {
    std::string pairing;
    HandledKind kind;
    std::string id;
    std::int64_t at;  // Unix seconds
  };
  // Many entries in one transaction (what an older version kept, a benchmark's year).
  std::expected<void, std::string> record_all(const std::vector<Entry>& entries);

  HandledIds(std::optional<std::filesystem::path> file, std::int64_t window_seconds);

 private:
  std::expected<void, std::string> prepare_store();
  std::expected<bool, std::string> record(const std::string& key, std::int64_t at);
  std::expected<void, std::string> import_entries(const std::vector<Entry>& entries);
  void warn(std::string text);

  std::optional<std::filesystem::path> file_;
  const std::int64_t window_;
  mutable std::mutex mutex_;
  std::unique_ptr<knowledge::sqlite::Connection> db_;
  std::optional<std::string> warning_;
  std::unordered_set<std::string> in_memory_;
};

// The pairing's name among the stored entries: 32 hex digits of a hash of the peer's public key,
// which with this side's identity fixes the pairing's key.
std::string handled_pairing_key(const tx_brivel_core::Bytes32& peer_public_key);

}  // namespace kestrune::commands::remote

#pragma once
// The task and tool-call ids a paired device had handled here, kept on disk per pairing. Sealed
// frames carry no counter, so the relay could play a recorded one again after a reconnect or a
// restart; an id handled once is never handled again. The file keeps the newest ids of each
// kind with the time each was handled, up to a bound.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "state/app_state.h"
#include "tx_brivel_core/crypto.h"

namespace kestrune::commands::remote {

inline constexpr std::size_t kHandledIdsLimit = 4096;  // per kind

enum class HandledKind { task, tool_call };

class HandledIds {
 public:
  // Loads what the file holds; without a file the ids are kept in memory only.
  explicit HandledIds(std::optional<std::filesystem::path> file, std::size_t limit = kHandledIdsLimit);

  // True the first time `id` of `kind` comes; it is written down before the answer. When the
  // file cannot be written the id still counts for this run.
  bool first_time(HandledKind kind, const std::string& id);

  struct Entry {
    std::string id;
    std::int64_t at = 0;  // Unix seconds
  };

 private:
  struct Seen {
    std::deque<Entry> order;  // oldest first
    std::unordered_set<std::string> ids;
  };
  Seen& seen(HandledKind kind) { return kind == HandledKind::task ? tasks_ : tool_calls_; }
  void add(Seen& seen, Entry entry);
  void save();

  std::optional<std::filesystem::path> file_;
  std::size_t limit_;
  std::mutex mutex_;
  Seen tasks_;
  Seen tool_calls_;
};

// "{data folder}/.kestrune/brivel/handled-{32 hex digits}.json", named after the peer's public
// key, which with this side's identity fixes the pairing's key; none without a data folder.
std::optional<std::filesystem::path> handled_ids_path(state::AppState& state,
                                                      const tx_brivel_core::Bytes32& peer_public_key);

}  // namespace kestrune::commands::remote

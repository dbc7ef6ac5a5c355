#pragma once
// What a paired device had handled here, kept on disk per pairing: every sealed frame by its
// seal, and tasks and tool calls by their ids. Sealed frames carry no counter or time, so the
// relay could play a recorded one again after a reconnect or a restart; a frame or id handled
// once is never handled again while it is inside its window. Nothing is dropped for want of
// room: only what is older than the window is left out when the file is read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "state/app_state.h"
#include "tx_brivel_core/crypto.h"

namespace kestrune::commands::remote {

// A year: frames carry no time of their own, so this is how long a recorded one is refused.
inline constexpr std::int64_t kHandledWindowSeconds = 365LL * 24 * 60 * 60;

enum class HandledKind { task, tool_call, frame };

class HandledIds {
 public:
  // Loads what the file and its journal hold; without a file the ids are kept in memory only.
  explicit HandledIds(std::optional<std::filesystem::path> file, std::int64_t window_seconds = kHandledWindowSeconds);

  // True the first time `id` of `kind` comes; it is written down before the answer. When the
  // file cannot be written the id still counts for this run.
  bool first_time(HandledKind kind, const std::string& id);

 private:
  void load(std::int64_t oldest);
  void keep(HandledKind kind, std::string id, std::int64_t at);
  void compact();
  void append(HandledKind kind, const std::string& id, std::int64_t at);

  std::optional<std::filesystem::path> file_;
  std::mutex mutex_;
  struct Entry {
    std::string id;
    std::int64_t at = 0;  // Unix seconds
  };
  std::array<std::unordered_set<std::string>, 3> ids_;
  std::array<std::vector<Entry>, 3> entries_;  // oldest first, as read and added
};

// "{data folder}/.kestrune/brivel/handled-{32 hex digits}.json" (and its journal, the same name
// with ".log" after it), named after the peer's public key, which with this side's identity fixes
// the pairing's key; none without a data folder.
std::optional<std::filesystem::path> handled_ids_path(state::AppState& state,
                                                      const tx_brivel_core::Bytes32& peer_public_key);

}  // namespace kestrune::commands::remote

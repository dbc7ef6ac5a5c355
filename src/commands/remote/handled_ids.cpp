#include "commands/remote/handled_ids.h"

#include <chrono>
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

constexpr const char* kKindKeys[] = {"tasks", "toolCalls"};

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

HandledIds::HandledIds(std::optional<fs::path> file, std::size_t limit) : file_(std::move(file)), limit_(limit) {
  if (!file_) return;
  std::ifstream in(*file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  auto saved = nlohmann::json::parse(text.str(), nullptr, false);
  if (!saved.is_object()) {
    log()->warn("Brivel: the handled ids in {} cannot be read; starting afresh", file_->string());
    return;
  }
  for (auto kind : {HandledKind::task, HandledKind::tool_call}) {
    auto list = saved.find(kKindKeys[static_cast<int>(kind)]);
    if (list == saved.end() || !list->is_array()) continue;
    for (const auto& entry : *list) {
      if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) continue;
      const auto at = entry.contains("at") && entry["at"].is_number_integer() ? entry["at"].get<std::int64_t>() : 0;
      add(seen(kind), Entry{entry["id"].get<std::string>(), at});
    }
  }
}

void HandledIds::add(Seen& seen, Entry entry) {
  if (!seen.ids.insert(entry.id).second) return;
  seen.order.push_back(std::move(entry));
  while (seen.order.size() > limit_) {
    seen.ids.erase(seen.order.front().id);
    seen.order.pop_front();
  }
}

bool HandledIds::first_time(HandledKind kind, const std::string& id) {
  std::lock_guard lock(mutex_);
  auto& ids = seen(kind);
  if (ids.ids.contains(id)) return false;
  add(ids, Entry{id, unix_now()});
  save();
  return true;
}

void HandledIds::save() {
  if (!file_) return;
  nlohmann::json saved = nlohmann::json::object();
  for (auto kind : {HandledKind::task, HandledKind::tool_call}) {
    auto list = nlohmann::json::array();
    for (const auto& entry : seen(kind).order) list.push_back({{"id", entry.id}, {"at", entry.at}});
    saved[kKindKeys[static_cast<int>(kind)]] = std::move(list);
  }
  auto text = saved.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto written = base::write_file_atomically(*file_, text); !written) {
    log()->warn("Brivel: cannot keep the handled ids in {}: {}", file_->string(), written.error());
  }
}

std::optional<fs::path> handled_ids_path(state::AppState& state, const brivel::Bytes32& peer_public_key) {
  auto identity = identity_path(state);
  if (!identity) return std::nullopt;
  const auto digest = brivel::blake3_hash({reinterpret_cast<const char*>(peer_public_key.data()), peer_public_key.size()});
  return identity->parent_path() / ("handled-" + brivel::hex_encode(std::span(digest.data(), 16)) + ".json");
}

}  // namespace kestrune::commands::remote

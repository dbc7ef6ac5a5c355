#include "commands/missions/mission_core.h"

#include <algorithm>
#include <chrono>

#include "base/dates.h"
#include "records/records.h"

namespace kestrune::commands::missions {

std::string default_provider() { return "xai"; }

std::string utc_now_string() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return base::format_utc_iso8601(std::max<std::int64_t>(seconds, 0));
}

void assign_task_levels(std::vector<RemoteMissionTask>& tasks) {
  const std::uint64_t n = tasks.size();
  for (auto& task : tasks) task.level = 0;
  struct Seen {
    std::string_view id;
    std::uint64_t level;
  };
  std::vector<Seen> snapshot;
  snapshot.reserve(tasks.size());
  for (;;) {
    snapshot.clear();
    for (const auto& task : tasks) snapshot.push_back({task.id, task.level});
    bool raised = false;
    for (auto& task : tasks) {
      for (const auto& dependency : task.depends_on) {
        auto found = std::find_if(snapshot.begin(), snapshot.end(), [&](const Seen& s) { return s.id == dependency; });
        if (found == snapshot.end()) continue;
        if (found->level + 1 > task.level) {
          task.level = found->level + 1;
          raised = true;
          if (task.level >= n) return;
        }
      }
    }
    if (!raised) return;
  }
}

bool has_dependency_cycle(const std::vector<RemoteMissionTask>& tasks) {
  return std::any_of(tasks.begin(), tasks.end(), [&](const auto& t) { return t.level >= tasks.size(); });
}

std::expected<std::string, std::string> encode_mission_reply(RemoteMission mission) {
  return records::try_to_text(mission);
}

nlohmann::json mission_json_value(const RemoteMission& mission) {
  auto text = records::try_to_text(mission);
  if (!text) return nlohmann::json::object();
  auto value = nlohmann::json::parse(*text, nullptr, false);
  return value.is_discarded() ? nlohmann::json::object() : value;
}

bool is_plain_component(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string invalid_mission_id(std::string_view id) { return "Invalid mission id: " + std::string(id); }
std::string invalid_task_id(std::string_view id) { return "Invalid task ID: " + std::string(id); }

std::expected<void, std::string> check_task_ids(const std::vector<RemoteMissionTask>& tasks) {
  for (const auto& task : tasks)
    if (!is_plain_component(task.id)) return std::unexpected(invalid_task_id(task.id));
  return {};
}

}  // namespace kestrune::commands::missions

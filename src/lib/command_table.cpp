#include "lib/command_table.h"

#include <algorithm>
#include <array>

#include "lib/db_settings_commands.h"
#include "lib/model_catalogue_commands.h"
#include "lib/session_log_commands.h"
#include "lib/system_snapshot_command.h"

namespace kestrune::lib {
namespace {

constexpr bool name_before(const CommandEntry& a, const CommandEntry& b) {
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

template <std::size_t N>
consteval std::array<CommandEntry, N> sorted(std::array<CommandEntry, N> entries) {
  std::sort(entries.begin(), entries.end(), name_before);
  return entries;
}

// One line per command, grouped by area. Keep each group in alphabetical order.
constexpr auto kCommands = sorted(std::to_array<CommandEntry>({
    // Database settings
    {"db_get_config", Kind::Async, &handle_db_get_config},
    {"db_set_config", Kind::Async, &handle_db_set_config},
    {"db_status", Kind::Async, &handle_db_status},
    {"db_test_connection", Kind::Async, &handle_db_test_connection},
    // Agent session logs
    {"get_session_logs", Kind::Async, &handle_get_session_logs},
    {"list_session_logs", Kind::Async, &handle_list_session_logs},
    // Model catalogue
    {"get_all_models", Kind::Sync, &handle_get_all_models},
    {"get_default_model", Kind::Sync, &handle_get_default_model},
    {"get_models_for_category", Kind::Sync, &handle_get_models_for_category},
    // System snapshot
    {"generate_system_snapshot", Kind::Async, &handle_generate_system_snapshot},
}));

constexpr std::size_t kLongestName = 34;

}  // namespace

const CommandEntry* find_command(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  // Length first, then bytes: only names of the same length are ever compared.
  const CommandEntry probe{name, Kind::Sync, nullptr};
  auto found = std::lower_bound(kCommands.begin(), kCommands.end(), probe, name_before);
  if (found == kCommands.end() || found->name != name) return nullptr;
  return &*found;
}

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace kestrune::lib

#include "lib/command_table.h"

#include <algorithm>
#include <array>

#include "lib/cloud_commands.h"
#include "lib/credit_balance_command.h"
#include "lib/db_settings_commands.h"
#include "lib/gcloud_commands.h"
#include "lib/key_commands.h"
#include "lib/model_catalogue_commands.h"
#include "lib/profile_commands.h"
#include "lib/sign_in_commands.h"
#include "lib/usage_commands.h"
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
    // Agent profiles
    {"delete_profile", Kind::Async, &handle_delete_profile},
    {"list_profiles", Kind::Async, &handle_list_profiles},
    {"load_profile", Kind::Async, &handle_load_profile},
    {"save_profile", Kind::Async, &handle_save_profile},
    // Cloud database: connection, project sync and file transfers
    {"cloud_connect", Kind::Async, &handle_cloud_connect},
    {"cloud_delete_transfer", Kind::Async, &handle_cloud_delete_transfer},
    {"cloud_disconnect", Kind::Async, &handle_cloud_disconnect},
    {"cloud_fetch_transfer", Kind::Async, &handle_cloud_fetch_transfer},
    {"cloud_list_transfers", Kind::Async, &handle_cloud_list_transfers},
    {"cloud_push_file", Kind::Async, &handle_cloud_push_file},
    {"cloud_status", Kind::Async, &handle_cloud_status},
    {"cloud_sync_project", Kind::Async, &handle_cloud_sync_project},
    // Credit balance of the maker's service
    {"get_credit_balance", Kind::Async, &handle_get_credit_balance},
    // Google Cloud project and gcloud sign-in
    {"check_gcloud_status", Kind::Async, &handle_check_gcloud_status},
    {"launch_gcloud_login", Kind::Async, &handle_launch_gcloud_login},
    {"set_gcloud_project", Kind::Async, &handle_set_gcloud_project},
    // Provider keys and managed mode
    {"clear_api_key", Kind::Async, &handle_clear_api_key},
    {"get_api_key_status", Kind::Async, &handle_get_api_key_status},
    {"set_api_key", Kind::Async, &handle_set_api_key},
    {"set_use_proxy", Kind::Async, &handle_set_use_proxy},
    {"set_use_trellion", Kind::Async, &handle_set_use_trellion},
    // Sign-in to the maker's service
    {"apple_auth_start", Kind::Async, &handle_apple_auth_start},
    {"google_auth_start", Kind::Async, &handle_google_auth_start},
    // Usage records, summaries and folders
    {"get_app_data_dir", Kind::Async, &handle_get_app_data_dir},
    {"get_usage_records", Kind::Async, &handle_get_usage_records},
    {"get_usage_summary", Kind::Async, &handle_get_usage_summary},
    {"record_usage", Kind::Async, &handle_record_usage},
    {"set_sandbox_path", Kind::Async, &handle_set_sandbox_path},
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

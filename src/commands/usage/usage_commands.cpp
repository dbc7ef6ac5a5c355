#include "commands/usage/usage_commands.h"

#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"

namespace kestrune::commands::usage {

void record_usage(const std::optional<std::string>& sandbox_path, UsageRecord record) {
  record.ts = now_iso8601();
  record_usage_event(sandbox_path.value_or(""), priced(record));
}

std::expected<std::vector<UsageRecord>, std::string> get_usage_records(db::DatabaseHandle& database) {
  auto guard = database.lock();
  return load_usage_records(*guard);
}

std::expected<UsageSummary, std::string> get_usage_summary(db::DatabaseHandle& database) {
  auto guard = database.lock();
  auto records = load_usage_records(*guard);
  if (!records) return std::unexpected(records.error());
  return compute_usage_summary(*records);
}

void set_sandbox_path(state::AppState& state, const std::string& sandbox_path) {
  if (!sandbox_path.empty()) state.sandbox_path->set(sandbox_path);
}

std::expected<std::string, std::string> get_app_data_dir(const state::AppState& state) {
  auto dir = state.app_data_dir->get();
  if (!dir) return std::unexpected(std::string("App data directory not available"));
  return *dir;
}

}  // namespace kestrune::commands::usage

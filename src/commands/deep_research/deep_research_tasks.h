#pragma once
// What every deep research run shares: the registry of running tasks, the statements on the
// task's row, the update event, the usage and cost of a finished task, and small text helpers.
//
// A final status stays final: the runs' statements change only a row that is still queued or in
// progress, and the cancel changes only one that has neither completed nor failed.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/deep_research/deep_research_records.h"
#include "knowledge/store.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::state {

// A running deep research task; the cancel drops it from the registry and stops its waits.
struct DeepResearchJob {
  std::stop_source stop;
};

}  // namespace kestrune::state

namespace kestrune::commands::deep_research {

inline constexpr std::string_view kLogTarget = "kestrune_lib::commands::deep_research";

using Registry = state::SharedMap<std::shared_ptr<state::DeepResearchJob>>;
using Store = knowledge::KnowledgeStoreHandle;
namespace sqlite = knowledge::sqlite;

// Adds the task and gives the token its waits end on.
std::stop_token register_task(const Registry& registry, const std::string& id);
// Adds the task unless a run holds it already: its token, or nothing when one does.
std::optional<std::stop_token> register_task_once(const Registry& registry, const std::string& id);
bool task_running(const Registry& registry, const std::string& id);
// Removes the task (whether or not it is there) and stops its waits.
void unregister_task(const Registry& registry, const std::string& id);

// Whole seconds since the Unix epoch from the research clock; 0 before it.
std::int64_t now_unix_seconds();
// The first element of a non-empty array; any other value unchanged.
nlohmann::json first_if_array(const nlohmann::json& value);

// The statements on deep_research_tasks, values bound. Each locks the store for itself and
// answers the store's error; the runs ignore it.
sqlite::Result<void> insert_deep_research_task(Store& store, const std::string& id, const std::string& query,
                                               const std::string& depth, const std::string& model,
                                               const std::string& provider, std::int64_t created_at);
sqlite::Result<void> set_task_status(Store& store, const std::string& id, const std::string& status);
sqlite::Result<void> set_task_status_and_count(Store& store, const std::string& id, const std::string& status,
                                               std::int64_t search_count);
sqlite::Result<void> complete_task(Store& store, const std::string& id, const std::string& report_text,
                                   const std::vector<Citation>& citations, std::int64_t search_count,
                                   std::int64_t completed_at);
sqlite::Result<void> fail_task(Store& store, const std::string& id, const std::string& error);
// By the run, after the provider said the task was cancelled.
sqlite::Result<void> cancel_task_by_run(Store& store, const std::string& id);
// By the cancel command: a completed or failed task keeps its status.
sqlite::Result<void> cancel_task_by_user(Store& store, const std::string& id);

// The citations as compact JSON text ("[]" when they cannot be written).
std::string citations_text(const std::vector<Citation>& citations);

void emit_update(shell::AppHandle& app, const DeepResearchUpdate& update);
// The task's row failed with `error`, and the page told so ("Failed: {error}" in its log).
void fail_and_announce(Store& store, shell::AppHandle& app, const std::string& id, const std::string& error);
// An update with only id, status, search count and log entry.
void emit_deep_research_update(shell::AppHandle& app, const std::string& id, const std::string& status,
                               std::int64_t search_count, const std::string& log_entry);

struct TokenCounts {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t reasoning = 0;
};
// The counts of `usage` under OpenAI's, the chat completions' and Gemini's names.
TokenCounts usage_token_counts(const nlohmann::json& response);
void record_deep_research_usage(const nlohmann::json& response, const std::string& model, std::int64_t search_count,
                                const std::string& task_id);
double deep_research_cost(const nlohmann::json& response, const std::string& model, std::int64_t search_count);

// One activity entry of a deep research task (source "research").
void write_activity(shell::AppHandle& app, const std::string& task_id, const std::string& label,
                    const std::string& category, const std::string& summary, bool error,
                    std::optional<std::string> model = std::nullopt, std::optional<double> cost = std::nullopt);

// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_text(int status);
// At most `max` bytes, cut back to a character boundary.
std::string cut_bytes(std::string_view text, std::size_t max);
// Every occurrence of `secret` replaced by "***".
std::string redact(std::string text, std::string_view secret);
// The top-level member names as a bracketed list of quoted names.
std::string key_list(const nlohmann::json& value);
// The text member `key` of `value`, if it is an object holding one.
std::optional<std::string> text_member(const nlohmann::json& value, std::string_view key);
// What the provider said (`error`.`message`), else the status's reason phrase; `secret` hidden.
std::string provider_message(const nlohmann::json& body, int status, std::string_view secret);
std::string compact(const nlohmann::json& value);

}  // namespace kestrune::commands::deep_research

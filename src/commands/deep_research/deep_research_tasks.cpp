#include "commands/deep_research/deep_research_tasks.h"

#include <cstdio>
#include <mutex>

#include "base/logger.h"
#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/deep_research/deep_research_settings.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "knowledge/unicode_text.h"
#include "net/http_reason.h"
#include "providers/http_failure.h"
#include "records/records.h"

namespace kestrune::commands::deep_research {
namespace {

using nlohmann::json;

// Statuses a run may still move on from.
constexpr const char* kStillRunning = " AND status IN ('queued', 'in_progress')";

template <class... Args>
sqlite::Result<void> run_statement(Store& store, const std::string& sql, const Args&... args) {
  auto locked = store.lock();
  auto statement = locked->conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(args...); !bound) return std::unexpected(bound.error());
  return statement->run();
}

std::optional<std::uint64_t> count_member(const json& usage, const char* key) {
  auto found = usage.find(key);
  if (found == usage.end() || !found->is_number_unsigned()) {
    if (found != usage.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0)
      return found->get<std::uint64_t>();
    return std::nullopt;
  }
  return found->get<std::uint64_t>();
}

std::uint64_t first_count(const json& usage, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (auto count = count_member(usage, key)) return *count;
  return 0;
}

}  // namespace

std::stop_token register_task(const Registry& registry, const std::string& id) {
  auto job = std::make_shared<state::DeepResearchJob>();
  std::stop_token token = job->stop.get_token();
  std::unique_lock lock(registry->mutex);
  registry->entries[id] = std::move(job);
  return token;
}

std::optional<std::stop_token> register_task_once(const Registry& registry, const std::string& id) {
  auto job = std::make_shared<state::DeepResearchJob>();
  std::stop_token token = job->stop.get_token();
  std::unique_lock lock(registry->mutex);
  if (!registry->entries.try_emplace(id, std::move(job)).second) return std::nullopt;
  return token;
}

bool task_running(const Registry& registry, const std::string& id) {
  std::shared_lock lock(registry->mutex);
  return registry->entries.contains(id);
}

void unregister_task(const Registry& registry, const std::string& id) {
  std::shared_ptr<state::DeepResearchJob> job;
  {
    std::unique_lock lock(registry->mutex);
    auto found = registry->entries.find(id);
    if (found == registry->entries.end()) return;
    job = std::move(found->second);
    registry->entries.erase(found);
  }
  if (job) job->stop.request_stop();
}

std::int64_t now_unix_seconds() {
  const auto seconds = research_clock().unix_seconds();
  return seconds < 0 ? 0 : seconds;
}

json first_if_array(const json& value) {
  if (value.is_array() && !value.empty()) return value.front();
  return value;
}

sqlite::Result<void> insert_deep_research_task(Store& store, const std::string& id, const std::string& query,
                                               const std::string& depth, const std::string& model,
                                               const std::string& provider, std::int64_t created_at) {
  return run_statement(store,
                       "INSERT INTO deep_research_tasks\n"
                       "             (id, query, depth, model, provider, status, created_at)\n"
                       "             VALUES (?1, ?2, ?3, ?4, ?5, 'queued', ?6)",
                       id, query, depth, model, provider, created_at);
}

sqlite::Result<void> set_task_status(Store& store, const std::string& id, const std::string& status) {
  return run_statement(store, std::string("UPDATE deep_research_tasks SET status = ?1 WHERE id = ?2") + kStillRunning,
                       status, id);
}

sqlite::Result<void> set_task_status_and_count(Store& store, const std::string& id, const std::string& status,
                                               std::int64_t search_count) {
  return run_statement(
      store,
      std::string("UPDATE deep_research_tasks SET status = ?1, search_count = ?2 WHERE id = ?3") + kStillRunning,
      status, search_count, id);
}

sqlite::Result<void> complete_task(Store& store, const std::string& id, const std::string& report_text,
                                   const std::vector<Citation>& citations, std::int64_t search_count,
                                   std::int64_t completed_at) {
  return run_statement(store,
                       std::string("UPDATE deep_research_tasks SET\n"
                                   "                status = 'completed', report_text = ?1, citations = ?2,\n"
                                   "                search_count = ?3, completed_at = ?4\n"
                                   "             WHERE id = ?5") +
                           kStillRunning,
                       report_text, citations_text(citations), search_count, completed_at, id);
}

sqlite::Result<void> fail_task(Store& store, const std::string& id, const std::string& error) {
  return run_statement(
      store, std::string("UPDATE deep_research_tasks SET status = 'failed', error = ?1 WHERE id = ?2") + kStillRunning,
      error, id);
}

sqlite::Result<void> cancel_task_by_run(Store& store, const std::string& id) {
  return run_statement(store,
                       std::string("UPDATE deep_research_tasks SET status = 'cancelled' WHERE id = ?1") + kStillRunning,
                       id);
}

sqlite::Result<void> cancel_task_by_user(Store& store, const std::string& id) {
  return run_statement(
      store, "UPDATE deep_research_tasks SET status = 'cancelled' WHERE id = ?1 AND status NOT IN ('completed', 'failed')",
      id);
}

std::string citations_text(const std::vector<Citation>& citations) {
  auto text = records::try_to_text(citations);
  return text ? *text : "[]";
}

void emit_update(shell::AppHandle& app, const DeepResearchUpdate& update) {
  shell::emit(app, kUpdate, update);
}

void fail_and_announce(Store& store, shell::AppHandle& app, const std::string& id, const std::string& error) {
  (void)fail_task(store, id, error);
  DeepResearchUpdate update;
  update.id = id;
  update.status = "failed";
  update.error = error;
  update.log_entry = "Failed: " + error;
  emit_update(app, update);
}

void emit_deep_research_update(shell::AppHandle& app, const std::string& id, const std::string& status,
                               std::int64_t search_count, const std::string& log_entry) {
  DeepResearchUpdate update;
  update.id = id;
  update.status = status;
  update.search_count = search_count;
  update.log_entry = log_entry;
  emit_update(app, update);
}

TokenCounts usage_token_counts(const json& response) {
  TokenCounts counts;
  if (!response.is_object()) return counts;
  auto usage = response.find("usage");
  if (usage == response.end() || !usage->is_object()) return counts;
  counts.input = first_count(*usage, {"input_tokens", "prompt_tokens", "total_input_tokens"});
  counts.output = first_count(*usage, {"output_tokens", "completion_tokens", "total_output_tokens"});
  if (auto direct = count_member(*usage, "reasoning_tokens")) {
    counts.reasoning = *direct;
  } else if (auto details = usage->find("output_tokens_details");
             details != usage->end() && details->is_object() && count_member(*details, "reasoning_tokens")) {
    counts.reasoning = *count_member(*details, "reasoning_tokens");
  } else {
    counts.reasoning = first_count(*usage, {"total_thought_tokens"});
  }
  return counts;
}

void record_deep_research_usage(const json& response, const std::string& model, std::int64_t search_count,
                                const std::string& task_id) {
  const auto counts = usage_token_counts(response);
  auto record = usage::UsageRecord::create();
  record.session_id = task_id;
  record.model = model;
  record.source = "deep-research";
  record.input_tokens = counts.input;
  record.output_tokens = counts.output;
  record.reasoning_tokens = counts.reasoning;
  record.web_searches = search_count < 1 ? 0 : static_cast<std::uint32_t>(search_count);
  usage::record_usage_event("", usage::priced(record));
}

double deep_research_cost(const json& response, const std::string& model, std::int64_t search_count) {
  const auto counts = usage_token_counts(response);
  const auto prices = usage::pricing_for(model);
  const std::uint64_t plain_output = counts.reasoning > counts.output ? 0 : counts.output - counts.reasoning;
  const double cost = static_cast<double>(counts.input) * prices.input_per_m / 1'000'000.0 +
                      static_cast<double>(plain_output) * prices.output_per_m / 1'000'000.0 +
                      static_cast<double>(counts.reasoning) * prices.reasoning_per_m / 1'000'000.0 +
                      static_cast<double>(search_count) * prices.per_search;
  if (cost > 0) {
    base::logger_for(std::string(kLogTarget))
        ->info("Deep research cost: model={} in={} out={} reason={} searches={} → ${:.4f}", model, counts.input,
               counts.output, counts.reasoning, search_count, cost);
  }
  return cost;
}

void write_activity(shell::AppHandle& app, const std::string& task_id, const std::string& label,
                    const std::string& category, const std::string& summary, bool error,
                    std::optional<std::string> model, std::optional<double> cost) {
  auto entry = activity_log::activity_entry_info("research", task_id, label, category, summary);
  if (error) entry.level = "error";
  entry.model = std::move(model);
  if (cost && *cost > 0) entry.cost = cost;
  activity_log::log_activity(app, entry);
}

std::string status_text(int status) {
  return std::to_string(status) + " " + std::string(net::reason_phrase(status).value_or("<unknown status code>"));
}

std::string cut_bytes(std::string_view text, std::size_t max) {
  return std::string(text.substr(0, knowledge::floor_char_boundary(text, max)));
}

std::string redact(std::string text, std::string_view secret) { return net::hide_secret(std::move(text), secret); }

std::string key_list(const json& value) {
  std::string out = "[";
  if (value.is_object()) {
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += json(key).dump();
    }
  }
  return out + "]";
}

std::optional<std::string> text_member(const json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string provider_message(const json& body, int status, std::string_view secret) {
  return providers::error_detail(compact(body), status, {secret});
}

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace kestrune::commands::deep_research

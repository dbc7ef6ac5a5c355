#include "commands/batch/batch_usage.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "base/fd_writes.h"
#include "base/logger.h"
#include "commands/batch/batch_wire.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"

namespace kestrune::commands::batch {
namespace {

struct Ledger {
  std::mutex mutex;
  std::optional<std::filesystem::path> file;
  std::set<std::string, std::less<>> accounted;
  bool loaded = false;
};

Ledger& ledger() {
  static Ledger instance;
  return instance;
}

void load(Ledger& held) {
  if (held.loaded || !held.file) return;
  held.loaded = true;
  std::ifstream in(*held.file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) held.accounted.insert(line);
}

// One line in one write, so two processes appending never split an entry.
void append(const std::filesystem::path& file, const std::string& key) {
  (void)base::append_line(file, key + "\n", 0644);
}

}  // namespace

void set_batch_usage_ledger(std::filesystem::path file) {
  auto& held = ledger();
  std::scoped_lock lock(held.mutex);
  if (file.empty()) held.file.reset();
  else held.file = std::move(file);
  held.loaded = false;
}

bool account_batch_usage(std::string_view log_target, std::string_view provider, std::string_view batch_id,
                         BatchUsage usage, std::size_t requests) {
  if (usage.input_tokens == 0 && usage.output_tokens == 0) return false;
  // Ids never hold a line feed in practice; one that does could forge another entry.
  std::string key = std::string(provider) + ":" + std::string(batch_id);
  if (key.find('\n') != std::string::npos) return false;
  {
    auto& held = ledger();
    std::scoped_lock lock(held.mutex);
    load(held);
    if (!held.accounted.insert(key).second) return false;
    if (held.file) append(*held.file, key);
  }
  if (!usage.model_found && usage.model.empty()) usage.model = std::string(provider) + "-batch-unknown";
  base::logger_for(std::string(log_target))
      ->info("[batch/{}] tracking completion usage: model={} in={} out={} requests={}", provider, usage.model,
             usage.input_tokens, usage.output_tokens, requests);
  auto record = usage::UsageRecord::create();
  record.model = usage.model;
  record.source = "batch";
  record.input_tokens = usage.input_tokens;
  record.output_tokens = usage.output_tokens;
  usage::record_usage_event("", usage::priced(record));
  return true;
}

void add_result_usage(const BatchResult& row, BatchUsage& usage) {
  if (!row.response) return;
  if (usage.model.empty()) usage.model = text_at(*row.response, "model").value_or("");
  if (const auto* counts = member(*row.response, "usage")) {
    usage.input_tokens += count_at(*counts, "prompt_tokens");
    usage.output_tokens += count_at(*counts, "completion_tokens");
  }
}

bool batch_result_usage(std::string_view provider, std::string_view batch_id, std::span<const BatchResult> rows) {
  if (rows.empty()) return false;
  BatchUsage usage;
  for (const auto& row : rows) add_result_usage(row, usage);
  return account_batch_usage("kestrune_lib::commands::batch", provider, batch_id, std::move(usage), rows.size());
}

}  // namespace kestrune::commands::batch

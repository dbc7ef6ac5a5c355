#include "knowledge/startup.h"

#include "base/logger.h"

namespace kestrune::knowledge {

std::expected<SharedKnowledgeStore, std::string> open_store_at_startup(
    const std::optional<std::filesystem::path>& data_dir) {
  const auto log = base::logger_for("kestrune_lib");
  const std::filesystem::path path = data_dir.value_or(std::filesystem::path(".")) / kKnowledgeFileName;
  auto store = KnowledgeStore::open(path.string());
  if (store) {
    log->info("Knowledge store initialized at {}", path.string());
    return share_store(std::move(*store));
  }
  log->error("Knowledge store init failed: {}", store.error());
  auto in_memory = KnowledgeStore::open(":memory:");
  if (!in_memory) return std::unexpected(std::string("In-memory SQLite should always work"));
  return share_store(std::move(*in_memory));
}

}  // namespace kestrune::knowledge

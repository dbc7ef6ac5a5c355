#include "commands/media/agent_media_usage.h"

#include "commands/usage/usage_store.h"
#include "pricing/model_cost.h"

namespace kestrune::commands::agent::executor_tools {

void record_media_usage(std::string_view sandbox_path, usage::UsageRecord row) {
  const auto pricing = pricing::compute_model_cost(row.model);
  usage::record_usage_event(sandbox_path, row.with_cost(pricing));
}

}  // namespace kestrune::commands::agent::executor_tools

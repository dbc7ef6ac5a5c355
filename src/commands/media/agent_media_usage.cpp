#include "commands/media/agent_media_usage.h"

#include "commands/billing/vertex_billing.h"
#include "commands/usage/usage_store.h"
#include "pricing/model_cost.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::agent::executor_tools {

void record_media_usage(std::string_view sandbox_path, usage::UsageRecord row) {
  const auto pricing = pricing::compute_model_cost(row.model);
  usage::record_usage_event(sandbox_path, row.with_cost(pricing));
}

void report_vertex_media_usage(std::string model, std::string_view endpoint, std::uint32_t units,
                               billing::BillingCredentials credentials) {
  runtime::spawn([report = billing::media_usage_report(std::move(model), endpoint, units),
                  credentials = std::move(credentials)]() mutable {
    billing::vertex_billing_report(std::move(report), credentials);
  }, "vertex media usage report");
}

}  // namespace kestrune::commands::agent::executor_tools

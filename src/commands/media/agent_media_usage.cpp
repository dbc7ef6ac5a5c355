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

void report_vertex_image_usage(std::string model, std::uint32_t images, billing::BillingCredentials credentials) {
  runtime::spawn([model = std::move(model), images, credentials = std::move(credentials)]() mutable {
    billing::VertexUsageReport report;
    report.model = std::move(model);
    report.unit_count = images;
    report.endpoint = "/vertex/image/predict";
    billing::vertex_billing_report(std::move(report), credentials);
  }, "vertex image usage report");
}

}  // namespace kestrune::commands::agent::executor_tools

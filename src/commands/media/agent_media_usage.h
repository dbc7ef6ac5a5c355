#pragma once
// What a media tool's generation costs: the usage row, priced with the model's rates and handed
// to the usage store, and for images and videos made on Vertex AI in managed mode the maker's
// usage report.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/billing/vertex_report.h"
#include "commands/usage/usage_record.h"

namespace kestrune::commands::agent::executor_tools {

void record_media_usage(std::string_view sandbox_path, usage::UsageRecord row);

// One report naming `endpoint`, the model and its units (images made, or seconds of video), sent
// on a task of its own that nothing waits for; its outcome is the report service's to log.
void report_vertex_media_usage(std::string model, std::string_view endpoint, std::uint32_t units,
                               billing::BillingCredentials credentials);

}  // namespace kestrune::commands::agent::executor_tools

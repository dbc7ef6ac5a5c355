#include "commands/usage/usage_record.h"

#include "commands/usage/iso_time.h"
#include "commands/usage/provider_label.h"

namespace kestrune::commands::usage {

UsageRecord UsageRecord::create() {
  UsageRecord record;
  record.ts = now_iso8601();
  return record;
}

UsageRecord UsageRecord::from_row(const nlohmann::json& row) {
  UsageRecord record = records::from_row_leniently<UsageRecord>(row);
  // Rows written before the provider was booked with the call have none; they are named after their model.
  if (row.is_object()) {
    if (auto provider = row.find("provider"); provider != row.end() && provider->is_string()) {
      record.provider = provider->get<std::string>();
    }
  }
  return record;
}

std::string UsageRecord::provider_label() const {
  return provider.empty() ? std::string(provider_for_model(model)) : provider;
}

UsageRecord UsageRecord::with_cost(const pricing::ModelPricing& p) const {
  UsageRecord priced = *this;
  const double input = static_cast<double>(input_tokens);
  const double cached = static_cast<double>(cached_tokens);
  priced.input_cost = p.input_per_m * input / 1'000'000.0 - (p.input_per_m - p.cached_per_m) * cached / 1'000'000.0;
  priced.output_cost = p.output_per_m * static_cast<double>(output_tokens) / 1'000'000.0 +
                       p.reasoning_per_m * static_cast<double>(reasoning_tokens) / 1'000'000.0 +
                       p.per_image * (static_cast<double>(images_generated) + static_cast<double>(image_edits)) +
                       p.per_video_second * static_cast<double>(video_seconds) +
                       p.per_voice_second * static_cast<double>(voice_seconds) +
                       p.per_search * (static_cast<double>(web_searches) + static_cast<double>(x_searches) +
                                       static_cast<double>(doc_searches));
  priced.total_cost = priced.input_cost + priced.output_cost;
  if (priced.ts.empty()) priced.ts = now_iso8601();
  return priced;
}

}  // namespace kestrune::commands::usage

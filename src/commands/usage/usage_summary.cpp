#include "commands/usage/usage_summary.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>


namespace kestrune::commands::usage {
namespace {

// The date of a YYYY-MM-DDTHH:MM:SSZ time: its first ten bytes when they end on a character
// boundary, else the whole text.
std::string day_key(const std::string& ts) {
  if (ts.size() < 10) return ts;
  if (ts.size() > 10 && (static_cast<unsigned char>(ts[10]) & 0xC0) == 0x80) return ts;
  return ts.substr(0, 10);
}

// Rows of one group kept in a map from key to position, so each array is built in one pass.
template <class Row>
struct Groups {
  std::unordered_map<std::string, std::size_t> index;
  std::vector<Row> rows;

  // The row of `key`, and whether it was just made.
  std::pair<Row&, bool> at(const std::string& key) {
    auto [found, inserted] = index.try_emplace(key, rows.size());
    if (inserted) rows.emplace_back();
    return {rows[found->second], inserted};
  }
};

}  // namespace

UsageSummary compute_usage_summary(const std::vector<UsageRecord>& records) {
  UsageSummary summary;
  Groups<ModelUsage> models;
  Groups<SessionUsage> sessions;
  Groups<ProviderUsage> providers;
  std::map<std::string, DailyUsage> days;

  for (const UsageRecord& r : records) {
    const std::uint32_t searches = r.web_searches + r.x_searches + r.doc_searches;
    summary.total_input_tokens += r.input_tokens;
    summary.total_output_tokens += r.output_tokens;
    summary.total_reasoning_tokens += r.reasoning_tokens;
    summary.total_cached_tokens += r.cached_tokens;
    summary.total_cost += r.total_cost;
    summary.record_count += 1;
    summary.total_images += r.images_generated;
    summary.total_video_seconds += r.video_seconds;
    summary.total_voice_seconds += r.voice_seconds;
    summary.total_searches += searches;
    summary.total_image_edits += r.image_edits;

    auto [model, new_model] = models.at(r.model);
    if (new_model) model.model = r.model;
    model.input_tokens += r.input_tokens;
    model.output_tokens += r.output_tokens;
    model.total_cost += r.total_cost;
    model.count += 1;

    const std::string label = r.provider_label();
    auto [provider, new_provider] = providers.at(label);
    if (new_provider) provider.provider = label;
    provider.total_cost += r.total_cost;
    provider.input_tokens += r.input_tokens;
    provider.output_tokens += r.output_tokens;
    provider.images += r.images_generated + r.image_edits;
    provider.video_seconds += r.video_seconds;
    provider.count += 1;

    auto [session, new_session] = sessions.at(r.session_id);
    if (new_session) {
      session.session_id = r.session_id;
      session.first_ts = r.ts;
    }
    session.input_tokens += r.input_tokens;
    session.output_tokens += r.output_tokens;
    session.total_cost += r.total_cost;
    session.count += 1;

    const std::string date = day_key(r.ts);
    DailyUsage& day = days[date];
    day.date = date;
    day.input_tokens += r.input_tokens;
    day.output_tokens += r.output_tokens;
    day.reasoning_tokens += r.reasoning_tokens;
    day.total_cost += r.total_cost;
    day.voice_seconds += r.voice_seconds;
    day.images += r.images_generated;
    day.video_seconds += r.video_seconds;
    day.searches += searches;
    day.count += 1;
  }

  summary.by_model = std::move(models.rows);
  summary.by_provider = std::move(providers.rows);
  std::stable_sort(summary.by_provider.begin(), summary.by_provider.end(),
                   [](const ProviderUsage& a, const ProviderUsage& b) { return a.total_cost > b.total_cost; });
  summary.by_session = std::move(sessions.rows);
  std::stable_sort(summary.by_session.begin(), summary.by_session.end(),
                   [](const SessionUsage& a, const SessionUsage& b) { return a.first_ts > b.first_ts; });
  for (auto it = days.rbegin(); it != days.rend() && summary.daily.size() < kDailyRows; ++it) {
    summary.daily.push_back(std::move(it->second));
  }
  return summary;
}

}  // namespace kestrune::commands::usage

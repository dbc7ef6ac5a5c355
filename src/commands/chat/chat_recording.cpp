#include "commands/chat/chat_recording.h"

#include <cmath>

#include "commands/activity_log/activity_writer.h"
#include "commands/chat/text_provider.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/provider_label.h"
#include "commands/usage/usage_store.h"

namespace kestrune::commands::chat {

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

activity_log::ActivityEntry chat_activity_entry(std::string_view provider_label, std::string_view model,
                                                std::string_view prompt, std::uint64_t input_tokens,
                                                std::uint64_t output_tokens, double cost) {
  const std::string label(provider_label);
  const std::string model_text(model);
  auto entry = activity_log::activity_entry_info(
      "chat", label, label + " / " + model_text, "message",
      model_text + " ↑" + std::to_string(input_tokens) + " ↓" + std::to_string(output_tokens) + " tok");
  auto details = first_characters(prompt, 120);
  if (!details.empty()) entry.details = std::string(details);
  entry.model = model_text;
  if (cost > 0) entry.cost = cost;  // false for NaN too
  return entry;
}

void log_chat_activity(std::string_view provider_label, std::string_view model, std::string_view prompt,
                       std::uint64_t input_tokens, std::uint64_t output_tokens, double cost, shell::AppHandle& app) {
  activity_log::log_activity(app, chat_activity_entry(provider_label, model, prompt, input_tokens, output_tokens, cost));
}

std::string chat_usage_provider(std::string_view provider, std::string_view model) {
  const auto parsed = parse_text_provider(provider);
  if (parsed) {
    switch (*parsed) {
      case TextProvider::Claude: return "Anthropic";
      case TextProvider::DeepSeek: return "DeepSeek";
      case TextProvider::Gemini: return "Google";
      case TextProvider::Xai: return "xAI";
      case TextProvider::OpenAi: return "OpenAI";
      case TextProvider::Vertex: break;
    }
  }
  return std::string(usage::provider_for_model(model));
}

double record_chat_usage(std::string_view provider, const std::string& model, std::uint64_t input_tokens,
                         std::uint64_t output_tokens, std::int64_t cost_ticks) {
  usage::UsageRecord record;
  record.ts = usage::now_iso8601();
  record.model = model;
  record.provider = chat_usage_provider(provider, model);
  record.source = "chat";
  record.input_tokens = input_tokens;
  record.output_tokens = output_tokens;
  record.cost_ticks = cost_ticks;
  record = usage::priced(record);
  const double total = record.total_cost;
  usage::record_usage_event("", std::move(record));
  return total;
}

void record_chat_call(std::string_view provider, const std::string& model, std::string_view prompt,
                      std::uint64_t input_tokens, std::uint64_t output_tokens, shell::AppHandle& app) {
  const double total = record_chat_usage(provider, model, input_tokens, output_tokens);
  log_chat_activity(provider, model, prompt, input_tokens, output_tokens, total, app);
}

}  // namespace kestrune::commands::chat

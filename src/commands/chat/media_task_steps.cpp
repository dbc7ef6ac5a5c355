#include "commands/chat/media_task_steps.h"

#include <algorithm>

#include "commands/chat/chat_media_event.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"

namespace kestrune::commands::chat {

std::uint64_t elapsed_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

tool_log::ToolLogEntry media_task_entry(std::string_view tool, std::string provider, std::string model,
                                        std::string_view prompt, std::uint64_t duration_ms) {
  tool_log::ToolLogEntry entry;
  entry.ts = usage::now_iso8601();
  entry.tool = std::string(tool);
  entry.source = "chat";
  entry.provider = std::move(provider);
  entry.model = std::move(model);
  entry.input_summary = tool_log::truncate_middle(prompt, 300);
  entry.duration_ms = duration_ms;
  return entry;
}

void log_media_task_failure(tool_log::ToolLogEntry entry, const std::string& error, shell::AppHandle& app) {
  entry.status = "error";
  entry.error = tool_log::truncate_middle(error, 500);
  tool_log::log_tool_use(std::move(entry), app);
}

void store_media_usage(std::string model, std::string_view source, std::uint32_t images,
                       std::uint32_t video_seconds, std::int64_t ticks) {
  usage::UsageRecord record;
  record.ts = usage::now_iso8601();
  record.model = std::move(model);
  record.source = std::string(source);
  record.images_generated = images;
  record.video_seconds = video_seconds;
  record.cost_ticks = ticks;
  usage::record_usage_event("", usage::priced(record));
}

void emit_media_item(std::string_view media_type, const std::string& base64, const std::string& format,
                     const std::string& prompt, std::optional<std::string> revised_prompt, const std::string& model,
                     shell::AppHandle& app) {
  ChatMediaGenerated payload{std::string(media_type), base64, format, prompt, std::move(revised_prompt), model};
  shell::emit(app, kChatMediaGenerated, payload);
}

}  // namespace kestrune::commands::chat

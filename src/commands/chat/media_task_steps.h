#pragma once
// The steps every chat media task shares: the measured time, the tool-log entry, the usage row
// and the "chat-media-generated" event of one item.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/tool_log/tool_log_writer.h"
#include "shell/app_handle.h"

namespace kestrune::commands::chat {

// Whole milliseconds since `start` on the monotonic clock (0 when the clock did not move).
std::uint64_t elapsed_since(std::chrono::steady_clock::time_point start);

// The entry's common fields: now, the tool, source "chat", the provider and model, the prompt cut
// to 300 bytes and the time taken.
tool_log::ToolLogEntry media_task_entry(std::string_view tool, std::string provider, std::string model,
                                        std::string_view prompt, std::uint64_t duration_ms);

// The failure's entry: status "error" and the error cut to 500 bytes.
void log_media_task_failure(tool_log::ToolLogEntry entry, const std::string& error, shell::AppHandle& app);

// The usage row of one generation (source "image" or "video"), priced by its model.
void store_media_usage(std::string model, std::string_view source, std::uint32_t images,
                       std::uint32_t video_seconds, std::int64_t ticks);

// One generated item to the page; a failed emission is ignored.
void emit_media_item(std::string_view media_type, const std::string& base64, const std::string& format,
                     const std::string& prompt, std::optional<std::string> revised_prompt, const std::string& model,
                     shell::AppHandle& app);

}  // namespace kestrune::commands::chat

#pragma once
// The chat's media files for the page: a flat folder "chat-media" in the application data folder,
// one file per item named id + "." + format. The page keeps which format goes with which id.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/app_handle.h"

namespace kestrune::commands::chat {

inline constexpr std::string_view kChatMediaFolder = "chat-media";

// The folder, created when missing (a failure shows in the file operation that follows).
std::expected<std::filesystem::path, std::string> chat_media_dir(const shell::AppHandle& app);

// Stores the decoded bytes under a new version-4 id and answers the id.
std::expected<std::string, std::string> save_chat_media(std::string_view base64_data, std::string_view format,
                                                        const shell::AppHandle& app);
// The stored bytes as base64.
std::expected<std::string, std::string> load_chat_media(std::string_view media_id, std::string_view format,
                                                        const shell::AppHandle& app);

}  // namespace kestrune::commands::chat

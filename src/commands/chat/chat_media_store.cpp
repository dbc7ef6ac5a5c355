#include "commands/chat/chat_media_store.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/uuid.h"
#include "commands/chat/base64_text.h"

namespace kestrune::commands::chat {
namespace {

// An id or format must stay one file-name part inside the folder.
std::expected<void, std::string> check_name_part(std::string_view value, std::string_view argument) {
  if (value.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return std::unexpected("Invalid " + std::string(argument) + ": it must not contain '/', '\\' or NUL");
  }
  return {};
}

std::string system_error_text() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

std::expected<std::filesystem::path, std::string> chat_media_dir(const shell::AppHandle& app) {
  auto data = app.app_data_dir();
  if (!data) return std::unexpected(std::string("Failed to get app data dir: no data folder could be determined"));
  auto folder = *data / kChatMediaFolder;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::expected<std::string, std::string> save_chat_media(std::string_view base64_data, std::string_view format,
                                                        const shell::AppHandle& app) {
  auto bytes = base64_decode(base64_data);
  if (!bytes) return std::unexpected("Base64 decode error: " + bytes.error());
  if (auto checked = check_name_part(format, "format"); !checked) return std::unexpected(checked.error());
  std::string id = base::uuid_v4_text();
  auto folder = chat_media_dir(app);
  if (!folder) return std::unexpected(folder.error());
  const auto path = *folder / (id + "." + std::string(format));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected("Failed to write chat media: " + system_error_text());
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  out.close();
  if (!out) return std::unexpected("Failed to write chat media: " + system_error_text());
  return id;
}

std::expected<std::string, std::string> load_chat_media(std::string_view media_id, std::string_view format,
                                                        const shell::AppHandle& app) {
  if (auto checked = check_name_part(media_id, "mediaId"); !checked) return std::unexpected(checked.error());
  if (auto checked = check_name_part(format, "format"); !checked) return std::unexpected(checked.error());
  auto folder = chat_media_dir(app);
  if (!folder) return std::unexpected(folder.error());
  const auto path = *folder / (std::string(media_id) + "." + std::string(format));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("Failed to read chat media " + std::string(media_id) + ": " + system_error_text());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    return std::unexpected("Failed to read chat media " + std::string(media_id) + ": " + system_error_text());
  }
  return base64_encode(bytes.str());
}

}  // namespace kestrune::commands::chat

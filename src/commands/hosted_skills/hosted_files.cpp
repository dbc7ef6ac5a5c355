#include "commands/hosted_skills/hosted_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/fd_writes.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "commands/gallery/gallery_store.h"
#include "commands/hosted_skills/hosted_skills.h"
#include "net/http_client.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::hosted_skills {
namespace {

}  // namespace

std::string file_format(std::string_view filename) {
  const auto dot = filename.rfind('.');
  std::string extension(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
  for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "pdf") return "pdf";
  if (extension == "xlsx" || extension == "xls") return "xlsx";
  if (extension == "docx" || extension == "doc") return "docx";
  if (extension == "pptx" || extension == "ppt") return "pptx";
  if (extension == "csv") return "csv";
  if (extension == "txt") return "txt";
  return "bin";
}

std::string file_title(std::string_view filename, std::string_view format) {
  const std::string suffix = "." + std::string(format);
  while (filename.ends_with(suffix)) filename.remove_suffix(suffix.size());
  return std::string(filename);
}

std::expected<GalleryDownloadResult, std::string> download_to_gallery(const state::AppState& state,
                                                                      const shell::AppHandle& app,
                                                                      const std::string& file_id,
                                                                      const std::string& filename) {
  auto key = anthropic_key(state);
  if (!key) return std::unexpected(key.error());
  auto request = provider_request("GET",
                                  api_base() + "/v1/files/" + ::trellion::sdk::encode_path_segment(file_id) + "/content",
                                  *key, kFilesBeta);
  request.timeout = std::chrono::seconds(120);
  std::optional<net::HttpClient> client;
  try {
    client.emplace();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Files API request failed: ") + e.what());
  }
  auto response = client->open(std::move(request));
  if (!response) return std::unexpected("Files API request failed: " + response.error().message);
  if (response->status() < 200 || response->status() > 299) {
    auto body = response->read_all();
    return std::unexpected(error_text("Files API error ", response->status(), body ? *body : std::string(), *key));
  }

  const std::string format = file_format(filename);
  const std::string stored_name = gallery::new_id() + "." + format;
  auto gallery_dir = gallery::dir(app);
  if (!gallery_dir) return std::unexpected(gallery_dir.error());
  const auto path = *gallery_dir / "media" / stored_name;
  // Written beside under the name the start-up sweep knows, renamed only once whole: an
  // interrupted download never leaves half a file under the real name.
  const auto partial = *gallery_dir / "media" / (stored_name + ".tmp-" + std::to_string(::getpid()) + "-0");
  base::UniqueFd file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file) return std::unexpected("Failed to write gallery file: " + base::os_error_numbered(errno));
  std::uint64_t size = 0;
  int write_error = 0;
  auto read = response->read_each([&](std::string_view piece) {
    if (!base::write_all(file.get(), piece)) {
      write_error = errno;
      return false;
    }
    size += piece.size();
    return true;
  });
  const auto discard = [&](std::string text) -> std::expected<GalleryDownloadResult, std::string> {
    ::unlink(partial.c_str());
    return std::unexpected(std::move(text));
  };
  if (write_error != 0) return discard("Failed to write gallery file: " + base::os_error_numbered(write_error));
  if (!read) return discard("Failed to read file bytes: " + read.error().message);
  if (::fsync(file.get()) != 0) return discard("Failed to write gallery file: " + base::os_error_numbered(errno));
  file.reset();
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    return discard("Failed to write gallery file: " + base::os_error_numbered(errno));
  }

  const gallery::MediaDetails details{.media_type = "document", .format = format,
                                      .prompt = file_title(filename, format), .revised_prompt = std::nullopt,
                                      .provider = "anthropic", .model = "skills", .processing_time_ms = 0};
  auto item = gallery::register_file(app, stored_name, details, size);
  if (!item) return std::unexpected(item.error());
  const std::string text = path.string();
  if (!base::is_valid_utf8(text)) return std::unexpected(std::string("Invalid path encoding"));
  return GalleryDownloadResult{item->id, text};
}

}  // namespace kestrune::commands::hosted_skills

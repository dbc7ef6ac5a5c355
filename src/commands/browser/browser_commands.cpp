#include "commands/browser/browser_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/uuid.h"
#include "commands/gallery/gallery_store.h"

namespace kestrune::commands::browser {

std::expected<void, std::string> write_bytes(const std::string& path, std::string_view bytes, bool exclusive) {
  // Exclusive files are new ones only, never reached through a link, readable by the owner alone.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, exclusive ? 0600 : 0644);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string error = std::strerror(errno);
      ::close(fd);
      return std::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

std::expected<FetchedPage, std::string> browser_fetch_page(const std::string& url, const PageOptions& options) {
  return cdp_fetch_page_text(url, options);
}

std::expected<std::string, std::string> browser_screenshot_url(const std::string& url, shell::AppHandle& app,
                                                               const PageOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  auto png = cdp_screenshot_url(url, options);
  if (!png) return std::unexpected(png.error());
  auto folder = gallery::dir(app);
  if (!folder) return std::unexpected(folder.error());
  const std::string name = "screenshot_" + base::uuid_v4_text() + ".png";
  if (auto written = write_bytes((*folder / "media" / name).string(), *png, false); !written) {
    return std::unexpected("write screenshot: " + written.error());
  }
  gallery::MediaDetails details;
  details.media_type = "image";
  details.format = "png";
  details.prompt = url;
  details.provider = "browser";
  details.model = "cdp";
  details.processing_time_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  auto item = gallery::register_file(app, name, details, png->size());
  if (!item) return std::unexpected(item.error());
  return item->id;
}

}  // namespace kestrune::commands::browser

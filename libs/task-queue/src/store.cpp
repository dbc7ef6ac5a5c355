#include "task_queue/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/logger.h"

namespace task_queue::store {
namespace {

namespace fs = std::filesystem;

auto logger() { return kestrune::base::logger_for("task_queue::store"); }

std::expected<void, std::string> make_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("create persistence dir: " + error.message());
  return {};
}

}  // namespace

std::vector<QueueTask> load(const fs::path& folder) {
  std::ifstream in(folder / "queue.json", std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  auto tasks = records::from_text<std::vector<QueueTask>>(text.str());
  if (!tasks) {
    logger()->warn("Failed to parse queue.json, starting fresh");
    return {};
  }
  for (auto& task : *tasks) {
    if (task.status != TaskStatus::running) continue;
    logger()->info("Recovering crashed task {} \u2192 Pending", task.id);
    task.status = TaskStatus::pending;
    task.started_at.reset();
  }
  return std::move(*tasks);
}

std::expected<void, std::string> save(const fs::path& folder, const std::vector<QueueTask>& tasks) {
  if (auto made = make_folder(folder); !made) return made;
  auto text = records::try_to_pretty_text(tasks);
  if (!text) return std::unexpected("serialize queue: " + text.error());
  auto written = kestrune::base::write_file_atomically(
      folder / "queue.json", *text,
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  if (!written) return std::unexpected("write queue.json: " + written.error());
  return {};
}

std::expected<void, std::string> append_activity(const fs::path& folder, const QueueEvent& event) {
  if (auto made = make_folder(folder); !made) return made;
  auto text = records::try_to_text(event);
  if (!text) return std::unexpected("serialize event: " + text.error());
  std::string line = std::move(*text);
  line += '\n';
  const int fd = ::open((folder / "activity.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(std::string("open activity.jsonl: ") + std::strerror(errno));
  for (std::size_t written = 0; written < line.size();) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n == 0 ? "failed to write whole buffer" : std::strerror(errno);
      ::close(fd);
      return std::unexpected("write activity line: " + reason);
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

}  // namespace task_queue::store

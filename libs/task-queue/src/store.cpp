#include "task_queue/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/fd_writes.h"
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
  // The folder is the user's choice, so nothing at start-up knows it: a save a killed run cut
  // short is swept when the queue opens it.
  kestrune::base::sweep_stale_temporaries(folder);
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
  auto appended = kestrune::base::append_line(folder / "activity.jsonl", line, 0666);
  if (appended) return {};
  const std::string reason = std::strerror(appended.error().error);
  if (appended.error().step == kestrune::base::AppendFailure::Step::open)
    return std::unexpected("open activity.jsonl: " + reason);
  return std::unexpected("write activity line: " + reason);
}

}  // namespace task_queue::store

#include "commands/cloud/file_transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/os_errors.h"
#include "commands/cloud/cloud_connection.h"
#include "commands/cloud/cloud_requests.h"
#include "base/logger.h"
#include "db/rows.h"

namespace kestrune::commands::cloud {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::file_sync";
constexpr std::string_view kDatabase = "file_sync";
constexpr const char* kNotConnected = "Not connected to SurrealDB Cloud. Go to Settings > Cloud Sync to connect.";
constexpr const char* kNotConnectedForAgents =
    "Not connected to SurrealDB Cloud. Configure the cloud connection in Settings > Cloud Sync.";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

// A copy of the connected client, or the not-connected text. Each request below selects the
// file-transfer database itself (cloud_request), so the connection's own selection, which a
// running project sync relies on, is never changed from here.
std::expected<std::shared_ptr<db::surreal::Client>, std::string> file_sync_db(const state::AppState& state,
                                                                              const char* not_connected) {
  auto client = cloud_client(state);
  if (!client) return std::unexpected(std::string(not_connected));
  return client;
}

// One request in the file-transfer database. The table is made first when it is missing (the
// engine refuses to read a table that does not exist yet); that step's own answer is dropped.
CloudAnswer file_sync_request(db::surreal::Client& client, std::string_view statement,
                              db::surreal::Object variables = {}) {
  std::string statements = "DEFINE TABLE IF NOT EXISTS transfer SCHEMALESS;\n";
  statements.append(statement);
  auto answer = cloud_request(client, kDatabase, statements, std::move(variables));
  if (!answer) {
    if (answer.error().selection) answer.error().message = "file_sync namespace error: " + answer.error().message;
    return answer;
  }
  if (!answer->empty()) answer->erase(answer->begin());
  return answer;
}

std::string strip_quotes(std::string text) {
  while (!text.empty() && text.front() == '"') text.erase(text.begin());
  while (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

std::expected<std::string, std::string> push(const state::AppState& state, const std::string& path,
                                             const std::string& content, const std::optional<std::string>& session_id,
                                             const char* not_connected) {
  if (content.size() > kMaxTransferBytes) {
    return std::unexpected("File too large for cloud transfer: " + std::to_string(content.size()) + " bytes (limit " +
                           std::to_string(kMaxTransferBytes) + " bytes)");
  }
  auto client = file_sync_db(state, not_connected);
  if (!client) return std::unexpected(client.error());
  static const std::string create = "CREATE transfer SET " + db::assignment_list(records::row_names<TransferRow>()) +
                                    ", created_at = time::now(), pulled = false;";
  const TransferRow row{path, content, static_cast<std::int64_t>(content.size()), session_id, "desktop"};
  auto rows = first_rows(file_sync_request(**client, create, db::row_variables(row)));
  if (!rows) return std::unexpected(rows.error());
  std::string id = "transfer:unknown";
  if (!rows->empty() && rows->front().is_object() && rows->front().contains("id")) {
    id = strip_quotes(rows->front()["id"].dump());
  }
  log()->info("file_sync: pushed '{}' ({} bytes) as {}", path, content.size(), id);
  return id;
}

}  // namespace

std::optional<std::string> transfer_key(const std::string& transfer_id) {
  std::string id = strip_quotes(transfer_id);
  std::erase(id, '`');
  constexpr std::string_view kTable = "transfer:";
  if (!id.starts_with(kTable) || id.size() == kTable.size()) return std::nullopt;
  return id.substr(kTable.size());
}

std::expected<std::string, std::string> cloud_push_file(const state::AppState& state, const std::string& path,
                                                        const std::string& content,
                                                        const std::optional<std::string>& session_id) {
  return push(state, path, content, session_id, kNotConnected);
}

std::expected<std::string, std::string> cloud_push_file_run(const state::AppState& state, const std::string& path,
                                                            const std::string& content,
                                                            const std::optional<std::string>& session_id) {
  return push(state, path, content, session_id, kNotConnectedForAgents);
}

std::expected<std::vector<nlohmann::json>, std::string> cloud_list_transfers(const state::AppState& state) {
  auto client = file_sync_db(state, kNotConnected);
  if (!client) return std::unexpected(client.error());
  return first_rows(file_sync_request(**client,
                                  "SELECT id, path, size, created_at, session_id, device FROM transfer "
                                  "WHERE pulled = false ORDER BY created_at DESC LIMIT 200;"));
}

std::expected<std::string, std::string> cloud_fetch_transfer(const state::AppState& state,
                                                             const std::string& transfer_id,
                                                             const std::string& local_path) {
  auto client = file_sync_db(state, kNotConnected);
  if (!client) return std::unexpected(client.error());
  const auto key = transfer_key(transfer_id);
  if (!key) return std::unexpected("Transfer not found: " + transfer_id);
  auto rows = first_rows(file_sync_request(**client, "SELECT content, path FROM type::record('transfer', $key);",
                                       {{"key", *key}}));
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected("Transfer not found: " + transfer_id);
  const nlohmann::json& row = rows->front();
  if (!row.is_object() || !row.contains("content") || !row["content"].is_string()) {
    return std::unexpected(std::string("Transfer has no content field"));
  }
  const std::string content = row["content"].get<std::string>();

  const std::filesystem::path target(local_path);
  if (target.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return std::unexpected("mkdir: " + error.message());
  }
  const int fd = ::open(local_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected("Write failed: " + base::os_error_numbered(errno));
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected("Write failed: " + base::os_error_numbered(error));
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);

  // The file is written; marking the record pulled is best effort.
  (void)file_sync_request(**client, "UPDATE type::record('transfer', $key) SET pulled = true;",
                      {{"key", *key}});
  log()->info("file_sync: fetched transfer:{} \u2192 {}", *key, local_path);
  return "Saved " + std::to_string(written) + " bytes to " + local_path;
}

std::expected<void, std::string> cloud_delete_transfer(const state::AppState& state, const std::string& transfer_id) {
  auto client = file_sync_db(state, kNotConnected);
  if (!client) return std::unexpected(client.error());
  const auto key = transfer_key(transfer_id);
  if (key) {
    auto answer = file_sync_request(**client, "DELETE type::record('transfer', $key);", {{"key", *key}});
    if (!answer) return std::unexpected(answer.error().message);
    if (auto failed = first_failure(*answer)) return std::unexpected("Take error: " + *failed);
  }
  log()->info("file_sync: deleted transfer:{}", key.value_or(transfer_id));
  return {};
}

}  // namespace kestrune::commands::cloud

#include "commands/artifacts/artifact_commands.h"

#include <mutex>

#include "base/base64.h"
#include "base/utf8.h"
#include "commands/gallery/gallery_store.h"
#include "commands/gallery/user_paths.h"
#include "state/accessors.h"
#include "tx_brivel_core/session.h"

namespace kestrune::commands::artifacts {
namespace fs = std::filesystem;

namespace {

std::mutex sender_mutex;
RelaySender current_sender;

std::expected<void, std::string> send_over_session(tx_brivel_core::BrivelSession& session,
                                                   const ToolProxyRequest& request) {
  auto sent = session.send_message(tx_brivel_core::AgentMessage(request));
  if (!sent) return std::unexpected(sent.error().display());
  return {};
}

std::expected<std::string, std::string> read_content(const shell::AppHandle& app, const CodeArtifact& artifact) {
  auto copy = stored_copy(app, artifact);
  if (!copy) return std::unexpected("Failed to read artifact: " + copy.error());
  auto text = gallery::read_whole_file(*copy);
  if (!text) return std::unexpected("Failed to read artifact: " + text.error());
  if (!base::is_valid_utf8(*text)) return std::unexpected(std::string("Failed to read artifact: stream did not contain valid UTF-8"));
  return text;
}

}  // namespace

std::vector<CodeArtifact> list_artifacts(const shell::AppHandle& app, const std::optional<std::string>& session_id) {
  auto all = load_index(app);
  if (!session_id) return all;
  std::erase_if(all, [&](const CodeArtifact& artifact) { return artifact.session_id != *session_id; });
  return all;
}

std::expected<std::string, std::string> get_artifact_content(const shell::AppHandle& app, const std::string& id) {
  auto artifact = find_artifact(app, id);
  if (!artifact) return std::unexpected(artifact.error());
  return read_content(app, *artifact);
}

std::expected<std::string, std::string> export_artifact_to_file(const shell::AppHandle& app, const std::string& id,
                                                                const std::string& dest_path) {
  auto artifact = find_artifact(app, id);
  if (!artifact) return std::unexpected(artifact.error());
  auto copy = stored_copy(app, *artifact);
  if (!copy) return std::unexpected("Failed to export: " + copy.error());
  auto destination = gallery::writable_destination(dest_path);
  if (!destination) return std::unexpected("Failed to export: " + destination.error());
  if (auto copied = gallery::copy_regular_file(*copy, *destination); !copied) {
    return std::unexpected("Failed to export: " + copied.error());
  }
  return dest_path;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::expected<std::string, std::string> generate_artifact_print_html(const shell::AppHandle& app,
                                                                     const std::string& id) {
  auto artifact = find_artifact(app, id);
  if (!artifact) return std::unexpected(artifact.error());
  auto content = read_content(app, *artifact);
  if (!content) return content;
  const auto name = escape_html(artifact->file_name);
  std::string page;
  page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + name + "</title>\n<style>\n";
  page += "body { font-family: 'SF Mono', 'Fira Code', 'Consolas', monospace; font-size: 12px; padding: 20px; }\n";
  page += "pre { white-space: pre-wrap; word-wrap: break-word; line-height: 1.5; }\n";
  page += ".header { font-family: -apple-system, sans-serif; margin-bottom: 16px; border-bottom: 1px solid #ccc; "
          "padding-bottom: 8px; }\n";
  page += ".meta { color: #666; font-size: 11px; }\n</style>\n</head>\n<body>\n<div class=\"header\">\n<h2>" + name +
          "</h2>\n";
  page += "<div class=\"meta\">" + escape_html(artifact->language) + " &middot; " +
          std::to_string(artifact->line_count) + " lines &middot; " + std::to_string(artifact->size_bytes) +
          " bytes</div>\n</div>\n";
  page += "<pre><code>" + escape_html(*content) + "</code></pre>\n</body>\n</html>";
  return page;
}

std::expected<void, std::string> delete_artifact(const shell::AppHandle& app, const std::string& id) {
  // Copies first, then the index; only copies inside the artifact folder are removed.
  for (const auto& artifact : load_index(app)) {
    if (artifact.id != id) continue;
    if (auto copy = stored_copy(app, artifact)) {
      std::error_code ignored;
      fs::remove(*copy, ignored);
    }
  }
  auto removed = remove_records(app, [&](const CodeArtifact& artifact) { return artifact.id == id; });
  if (!removed) return std::unexpected(removed.error());
  return {};
}

void set_relay_sender(RelaySender sender) {
  std::lock_guard lock(sender_mutex);
  current_sender = std::move(sender);
}

nlohmann::json transfer_reply_json(const TransferReply& reply) {
  return {{"result", reply.result}, {"success", reply.success}};
}

std::expected<std::string, std::string> stream_artifact_to_desktop(const shell::AppHandle& app,
                                                                   state::AppState& state, const std::string& id,
                                                                   const std::string& dest_path,
                                                                   std::chrono::milliseconds timeout) {
  auto artifact = find_artifact(app, id);
  if (!artifact) return std::unexpected(artifact.error());
  auto copy = stored_copy(app, *artifact);
  if (!copy) return std::unexpected("Failed to read artifact: " + copy.error());
  auto bytes = gallery::read_whole_file(*copy);
  if (!bytes) return std::unexpected("Failed to read artifact: " + bytes.error());
  const auto content = base::base64_encode(*bytes);

  auto session = state.brivel_session ? state.brivel_session->get() : nullptr;
  if (!session) return std::unexpected(std::string("Not connected to desktop"));
  if (!state.brivel_connected || !state.brivel_connected->get()) {
    return std::unexpected(std::string("Desktop connection is not active"));
  }

  ToolProxyRequest request;
  request.request_id = "tp-artifact-" + gallery::new_id();
  request.tool_name = "__artifact_save";
  request.arguments = nlohmann::json{{"dest_path", dest_path}, {"content_base64", content}}.dump();

  std::future<nlohmann::json> reply;
  {
    state::TransferResponder responder;
    reply = responder.get_future();
    std::lock_guard lock(state.pending_transfers->mutex);
    // A slot already under this id is replaced; its waiter sees it closed.
    state.pending_transfers->entries.insert_or_assign(request.request_id, std::move(responder));
  }
  RelaySender sender;
  {
    std::lock_guard lock(sender_mutex);
    sender = current_sender;
  }
  auto sent = sender ? sender(*session, request) : send_over_session(*session, request);
  if (!sent) {
    state::remove_pending_transfer(state.pending_transfers, request.request_id);
    return std::unexpected("Failed to send to desktop: " + sent.error());
  }
  if (reply.wait_for(timeout) != std::future_status::ready) {
    state::remove_pending_transfer(state.pending_transfers, request.request_id);
    return std::unexpected(std::string("Transfer timed out after 60 seconds"));
  }
  nlohmann::json answer;
  try {
    answer = reply.get();
  } catch (const std::future_error&) {
    state::remove_pending_transfer(state.pending_transfers, request.request_id);
    return std::unexpected(std::string("Desktop disconnected during transfer"));
  }
  const std::string result = answer.is_object() && answer.value("result", nlohmann::json()).is_string()
                                 ? answer["result"].get<std::string>()
                                 : std::string();
  const bool success = answer.is_object() && answer.value("success", false) == true;
  if (!success) return std::unexpected(result);
  return result;
}

}  // namespace kestrune::commands::artifacts

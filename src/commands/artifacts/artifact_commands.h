#pragma once
// The artifact commands: list, read, export, a printable page, delete, and the transfer of one
// artifact to the paired desktop.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/artifacts/artifact_store.h"
#include "records/records.h"
#include "state/app_state.h"
#include "tx_brivel_core/messages.h"

namespace kestrune::commands::artifacts {

struct ListArtifactsArgs {
  std::optional<std::string> session_id;
};
inline auto describe(records::For<ListArtifactsArgs> r) {
  return r.record("ListArtifactsArgs", r.optional("sessionId", &ListArtifactsArgs::session_id));
}
struct ArtifactIdArgs {
  std::string id;
};
inline auto describe(records::For<ArtifactIdArgs> r) {
  return r.record("ArtifactIdArgs", r.required("id", &ArtifactIdArgs::id));
}
struct ExportArtifactArgs {
  std::string id;
  std::string dest_path;
};
inline auto describe(records::For<ExportArtifactArgs> r) {
  return r.record("ArtifactDestinationArgs", r.required("id", &ExportArtifactArgs::id),
                  r.required("destPath", &ExportArtifactArgs::dest_path));
}

std::vector<CodeArtifact> list_artifacts(const shell::AppHandle& app, const std::optional<std::string>& session_id);
std::expected<std::string, std::string> get_artifact_content(const shell::AppHandle& app, const std::string& id);
std::expected<std::string, std::string> export_artifact_to_file(const shell::AppHandle& app, const std::string& id,
                                                                const std::string& dest_path);
std::expected<std::string, std::string> generate_artifact_print_html(const shell::AppHandle& app,
                                                                     const std::string& id);
std::expected<void, std::string> delete_artifact(const shell::AppHandle& app, const std::string& id);

// "&", "<" and ">" as entities, in that order.
std::string escape_html(std::string_view text);

// The message that carries an artifact to the desktop.
using tx_brivel_core::ToolProxyRequest;

// How a request reaches the paired desktop over the current relay session: the session's own
// send unless a test puts in another (nullptr restores it).
using RelaySender = std::function<std::expected<void, std::string>(tx_brivel_core::BrivelSession& session,
                                                                   const ToolProxyRequest& request)>;
void set_relay_sender(RelaySender sender);

// The reply the relay listener puts into a pending transfer.
struct TransferReply {
  std::string result;
  bool success = false;
};
nlohmann::json transfer_reply_json(const TransferReply& reply);

inline constexpr std::chrono::seconds kTransferTimeout{60};

std::expected<std::string, std::string> stream_artifact_to_desktop(
    const shell::AppHandle& app, state::AppState& state, const std::string& id, const std::string& dest_path,
    std::chrono::milliseconds timeout = kTransferTimeout);

}  // namespace kestrune::commands::artifacts

#include "commands/github/artifact_export.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/artifacts/artifact_store.h"
#include "commands/github/artifact_index.h"
#include "commands/github/github_client.h"
#include "net/http_client.h"
#include "state/app_state.h"

namespace kestrune::commands::github {
namespace {

std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("read error"));
  return bytes.str();
}

// The sha of the file at `url` when it exists; every other outcome counts as a new file.
std::optional<std::string> existing_sha(const net::HttpClient& client, std::string url, std::string_view token) {
  net::Request lookup;
  lookup.url = std::move(url);
  lookup.headers = github_headers(token);
  auto response = client.send(std::move(lookup));
  if (!response || response->status < 200 || response->status > 299) return std::nullopt;
  auto body = nlohmann::json::parse(response->body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  if (auto sha = body.find("sha"); sha != body.end() && sha->is_string()) return sha->get<std::string>();
  return std::nullopt;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                   std::uint8_t(bytes[i + 2]);
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
  }
  return out;
}

std::expected<std::string, std::string> export_artifact(const ExportArtifactArgs& args, state::AppState& state,
                                                        const shell::AppHandle& app) {
  std::optional<CodeArtifact> artifact;
  for (auto& record : load_artifact_index(app)) {
    if (record.id == args.id) {
      artifact = std::move(record);
      break;
    }
  }
  if (!artifact) return std::unexpected(std::string("Artifact not found"));
  // Only a stored copy inside the artifact folder is read, as the artifact commands read it.
  artifacts::CodeArtifact stored;
  stored.storage_path = artifact->storage_path;
  auto copy = artifacts::stored_copy(app, stored);
  if (!copy) return std::unexpected("Failed to read artifact: " + copy.error());
  auto bytes = read_whole(*copy);
  if (!bytes) return std::unexpected("Failed to read artifact: " + bytes.error());
  const std::string message = args.message.value_or("Add " + artifact->file_name);
  const auto token = state.github_token->get();
  if (!token) return std::unexpected(std::string("No GitHub token configured"));

  const std::string contents_url = github_api_base() + "/repos/" + encode_segment(args.owner) + "/" +
                                   encode_segment(args.repo) + "/contents/" + encode_path(args.path);
  const net::HttpClient client;
  const auto sha =
      existing_sha(client, args.branch ? contents_url + "?ref=" + encode_segment(*args.branch) : contents_url, *token);

  nlohmann::ordered_json body = {{"message", message}, {"content", base64_encode(*bytes)}};
  if (sha) body["sha"] = *sha;
  if (args.branch) body["branch"] = *args.branch;
  net::Request write = net::json_request("PUT", contents_url, body.dump());
  for (auto& header : github_headers(*token)) write.headers.push_back(std::move(header));
  auto answer = github_exchange(client, std::move(write), "GitHub push failed: ", *token);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->is_object())
    if (auto commit = answer->find("commit"); commit != answer->end() && commit->is_object())
      if (auto hash = commit->find("sha"); hash != commit->end() && hash->is_string()) return hash->get<std::string>();
  return std::string("unknown");
}

}  // namespace kestrune::commands::github

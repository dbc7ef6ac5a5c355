#include "commands/compute_ssh/compute_ssh_commands.h"

#include <thread>

#include "base/http_reason.h"
#include "base/uuid.h"
#include "commands/compute/compute_client.h"
#include "commands/compute/compute_commands.h"
#include "commands/compute_ssh/ssh_connection.h"
#include "commands/compute_ssh/ssh_keys.h"
#include "state/app_state.h"

namespace kestrune::commands::compute_ssh {
namespace {

std::string not_found(const std::string& session_id) { return "SSH session " + session_id + " not found"; }

// The instance's external address, or the lookup's own texts.
std::expected<std::string, std::string> external_address(state::AppState& state, const std::string& instance_id) {
  auto auth = compute::cached_list_auth(state);
  if (!auth) return std::unexpected(auth.error());
  net::Request request;
  request.method = "GET";
  request.url = auth->compute_url + compute::instance_path(instance_id);
  request.headers = compute::compute_headers(*auth);
  auto response = compute::send_compute_request(std::move(request));
  if (!response) return std::unexpected("Failed to get instance: " + response.error().message);
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("Instance lookup failed " + std::to_string(response->status) + ": " +
                           compute::refusal_said(*response, {auth->token, auth->user_token}));
  }
  if (response->unread) return std::unexpected("Parse: " + response->unread->message);
  auto instance = records::from_text<nlohmann::json>(response->body);
  if (!instance) return std::unexpected("Parse: " + base::not_understood_text(response->status, response->body));
  if (instance->is_object()) {
    auto ip = instance->find("externalIp");
    if (ip != instance->end() && ip->is_string() && !ip->get_ref<const std::string&>().empty()) {
      return ip->get<std::string>();
    }
  }
  return std::unexpected("Instance has no external IP \u2014 is it running?");
}

}  // namespace

std::expected<SshSessionInfo, std::string> compute_ssh_connect(state::AppState& state, SshManager& manager,
                                                               const SshConnectArgs& args,
                                                               shell::ChannelSender on_output) {
  auto host = external_address(state, args.instance_id);
  if (!host) return std::unexpected(host.error());
  auto pair = ensure_instance_key(state, args.instance_id);
  if (!pair) pair = ssh_keygen(state, args.instance_id);
  if (!pair) return std::unexpected(pair.error());
  auto keys_dir = compute_keys_dir(state);
  if (!keys_dir) return std::unexpected(keys_dir.error());

  // The instance may refuse or the service fail; the connection below tells.
  (void)compute::install_instance_key(state, args.instance_id, pair->public_key);
  const auto settings = ssh_settings();
  std::this_thread::sleep_for(settings.key_install_pause);

  auto buffer = std::make_shared<SshOutputBuffer>();
  auto input = ssh_connect(*host, settings.port, settings.user, *keys_dir, args.instance_id, *pair,
                           std::move(on_output), buffer, args.cols, args.rows);
  if (!input) return std::unexpected(input.error());

  auto session = std::make_shared<SshSession>(base::uuid_v4_text(), args.instance_id, args.name, std::move(*input),
                                              std::move(buffer));
  SshSessionInfo info = session->info();
  manager.insert(std::move(session));
  return info;
}

std::expected<void, std::string> compute_ssh_send(SshManager& manager, const std::string& session_id,
                                                  std::string data) {
  auto session = manager.find(session_id);
  if (!session) return std::unexpected(not_found(session_id));
  if (!session->send(SshData{std::move(data)})) return std::unexpected("SSH channel closed");
  return {};
}

std::expected<void, std::string> compute_ssh_resize(SshManager& manager, const std::string& session_id,
                                                    std::uint32_t cols, std::uint32_t rows) {
  auto session = manager.find(session_id);
  if (!session) return std::unexpected(not_found(session_id));
  if (!session->send(SshResize{cols, rows})) return std::unexpected("SSH channel closed");
  return {};
}

std::expected<std::string, std::string> compute_ssh_output(SshManager& manager, const std::string& session_id,
                                                           std::size_t lines) {
  auto session = manager.find(session_id);
  if (!session) return std::unexpected(not_found(session_id));
  return session->output_tail(lines);
}

std::vector<SshSessionInfo> compute_ssh_list(const SshManager& manager) {
  std::vector<SshSessionInfo> out;
  for (const auto& session : manager.all()) out.push_back(session->info());
  return out;
}

void compute_ssh_close(state::AppState& state, SshManager& manager, const std::string& session_id,
                       bool cleanup_keys) {
  auto session = manager.remove(session_id);
  if (!session) return;
  (void)session->send(SshClose{});
  if (cleanup_keys) remove_instance_keys(state, session->instance_id());
}

std::expected<void, std::string> compute_ssh_inject_key(state::AppState& state, const std::string& instance_id) {
  auto pair = ensure_instance_key(state, instance_id);
  if (!pair) return std::unexpected(pair.error());
  return compute::install_instance_key(state, instance_id, pair->public_key);
}

}  // namespace kestrune::commands::compute_ssh

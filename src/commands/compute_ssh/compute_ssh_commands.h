#pragma once
// The SSH terminal commands of the page: open a terminal on a running compute instance, type,
// resize, read its newest lines, list and close; the instance's key pair and its installation.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/compute_ssh/ssh_session.h"
#include "records/records.h"
#include "shell/command_args.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::compute_ssh {

struct SshConnectArgs {
  std::string instance_id;
  std::string name;
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
};
inline auto describe(records::For<SshConnectArgs> r) {
  return r.record("ComputeSshConnectArgs", r.required("instanceId", &SshConnectArgs::instance_id),
                  r.required("name", &SshConnectArgs::name), r.required("cols", &SshConnectArgs::cols),
                  r.required("rows", &SshConnectArgs::rows));
}

struct SshSendArgs {
  std::string session_id;
  std::string data;
};
inline auto describe(records::For<SshSendArgs> r) {
  return r.record("ComputeSshSendArgs", r.required("sessionId", &SshSendArgs::session_id),
                  r.required("data", &SshSendArgs::data));
}

struct SshResizeArgs {
  std::string session_id;
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
};
inline auto describe(records::For<SshResizeArgs> r) {
  return r.record("ComputeSshResizeArgs", r.required("sessionId", &SshResizeArgs::session_id),
                  r.required("cols", &SshResizeArgs::cols), r.required("rows", &SshResizeArgs::rows));
}

struct SshOutputArgs {
  std::string session_id;
  records::usize lines = 0;
};
inline auto describe(records::For<SshOutputArgs> r) {
  return r.record("ComputeSshOutputArgs", r.required("sessionId", &SshOutputArgs::session_id),
                  r.required("lines", &SshOutputArgs::lines));
}

struct SshCloseArgs {
  std::string session_id;
  bool cleanup_keys = false;
};
inline auto describe(records::For<SshCloseArgs> r) {
  return r.record("ComputeSshCloseArgs", r.required("sessionId", &SshCloseArgs::session_id),
                  r.defaulted("cleanupKeys", &SshCloseArgs::cleanup_keys));
}

// Looks the instance up for its "externalIp", loads or makes its key pair, installs the public
// key (its outcome ignored), pauses, connects as "kestrune" and registers the session.
std::expected<SshSessionInfo, std::string> compute_ssh_connect(state::AppState& state, SshManager& manager,
                                                               const SshConnectArgs& args,
                                                               shell::ChannelSender on_output);

std::expected<void, std::string> compute_ssh_send(SshManager& manager, const std::string& session_id,
                                                  std::string data);
std::expected<void, std::string> compute_ssh_resize(SshManager& manager, const std::string& session_id,
                                                    std::uint32_t cols, std::uint32_t rows);
std::expected<std::string, std::string> compute_ssh_output(SshManager& manager, const std::string& session_id,
                                                           std::size_t lines);
std::vector<SshSessionInfo> compute_ssh_list(const SshManager& manager);
// Never fails: an unknown id, a closed queue and a failed key clean-up are all silent.
void compute_ssh_close(state::AppState& state, SshManager& manager, const std::string& session_id,
                       bool cleanup_keys);

// The instance's existing public key is installed for "kestrune"; no key is made here.
std::expected<void, std::string> compute_ssh_inject_key(state::AppState& state, const std::string& instance_id);

}  // namespace kestrune::commands::compute_ssh

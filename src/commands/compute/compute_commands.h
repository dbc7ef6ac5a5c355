#pragma once
// The compute commands of the page: the template catalogue, the user's instances and one
// instance's state; provision, transfer and tear-down; a command run on an instance.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/compute/compute_records.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::compute {

// The answer's "templates" (none: empty) decoded as VmTemplates, else "Parse templates: {}".
std::expected<std::vector<VmTemplate>, std::string> compute_templates(state::AppState& state);
// The answer's "instances" array as the service sent it; any other shape gives [].
std::expected<nlohmann::json, std::string> compute_list_instances(state::AppState& state);
std::expected<nlohmann::json, std::string> compute_instance_status(state::AppState& state,
                                                                   const std::string& instance_id);

std::expected<nlohmann::json, std::string> compute_provision(state::AppState& state, const ProvisionRequest& request);
std::expected<nlohmann::json, std::string> compute_transfer(state::AppState& state, const TransferRequest& request);
std::expected<nlohmann::json, std::string> compute_teardown(state::AppState& state, const std::string& instance_id);

// POST "/compute/instance/{id}/exec" with {"command"}: the service's answer unchanged.
std::expected<nlohmann::json, std::string> compute_execute(state::AppState& state, const std::string& instance_id,
                                                           const std::string& command);
// POST "/compute/instance/{id}/ssh-key" with {"publicKey", "username": "kestrune"}; the answer is
// dropped.
std::expected<void, std::string> install_instance_key(state::AppState& state, const std::string& instance_id,
                                                      const std::string& public_key);

}  // namespace kestrune::commands::compute

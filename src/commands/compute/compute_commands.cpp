#include "commands/compute/compute_commands.h"

#include "base/http_reason.h"
#include "commands/compute/compute_client.h"
#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::compute {
namespace {

std::string json_text(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::expected<std::vector<VmTemplate>, std::string> compute_templates(state::AppState& state) {
  auto answer = compute_get(state, "/compute/templates");
  if (!answer) return std::unexpected(answer.error());
  nlohmann::json list = nlohmann::json::array();
  if (answer->is_object()) {
    if (auto found = answer->find("templates"); found != answer->end()) list = *found;
  }
  auto templates = records::from_json<std::vector<VmTemplate>>(list);
  if (!templates) return std::unexpected("Parse templates: " + base::unexpected_json_text());
  return std::move(*templates);
}

std::expected<nlohmann::json, std::string> compute_list_instances(state::AppState& state) {
  auto answer = compute_get(state, "/compute/instances");
  if (!answer) return std::unexpected(answer.error());
  if (answer->is_object()) {
    if (auto found = answer->find("instances"); found != answer->end() && found->is_array()) return *found;
  }
  return nlohmann::json::array();
}

std::expected<nlohmann::json, std::string> compute_instance_status(state::AppState& state,
                                                                   const std::string& instance_id) {
  return compute_get(state, instance_path(instance_id));
}

std::expected<nlohmann::json, std::string> compute_provision(state::AppState& state, const ProvisionRequest& request) {
  return compute_post(state, "/compute/provision", records::to_text(request), "provision", request.template_id,
                      EmptyBody::is_null);
}

std::expected<nlohmann::json, std::string> compute_transfer(state::AppState& state, const TransferRequest& request) {
  return compute_post(state, "/compute/transfer", records::to_text(request), "transfer", request.to_template,
                      EmptyBody::is_null);
}

std::expected<nlohmann::json, std::string> compute_teardown(state::AppState& state, const std::string& instance_id) {
  return compute_delete(state, instance_path(instance_id));
}

std::expected<nlohmann::json, std::string> compute_execute(state::AppState& state, const std::string& instance_id,
                                                           const std::string& command) {
  nlohmann::ordered_json body = {{"command", command}};
  return compute_post(state, instance_path(instance_id, "/exec"), json_text(body), "execute", std::nullopt);
}

std::expected<void, std::string> install_instance_key(state::AppState& state, const std::string& instance_id,
                                                      const std::string& public_key) {
  nlohmann::ordered_json body = {{"publicKey", public_key}, {"username", "kestrune"}};
  auto answer =
      compute_post(state, instance_path(instance_id, "/ssh-key"), json_text(body), "execute", std::nullopt,
                   EmptyBody::is_null);
  if (!answer) return std::unexpected(answer.error());
  return {};
}

}  // namespace kestrune::commands::compute

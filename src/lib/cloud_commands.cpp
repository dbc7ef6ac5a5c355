#include "lib/cloud_commands.h"

#include "commands/cloud/cloud_config_record.h"
#include "commands/cloud/cloud_connection.h"
#include "commands/cloud/file_transfers.h"
#include "commands/cloud/project_sync.h"
#include "lib/command_args.h"

namespace kestrune::lib {

using namespace commands::cloud;

namespace {

void answer_json(shell::Call& call, const std::expected<nlohmann::ordered_json, std::string>& result) {
  if (!result) return call.answer(shell::Reply::failure(result.error()));
  call.answer(shell::Reply::success(result->dump()));
}

}  // namespace

void handle_cloud_connect(shell::Call call) {
  Args args(call);
  auto config = args.take<db::CloudConfig>("config");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer_json(call, cloud_connect(*state, std::move(*config)));
}

void handle_cloud_disconnect(shell::Call call) {
  Args args(call);
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  cloud_disconnect(*state);
  answer(call, std::expected<void, std::string>());
}

void handle_cloud_status(shell::Call call) {
  Args args(call);
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer_json(call, cloud_status(*state));
}

void handle_cloud_sync_project(shell::Call call) {
  Args args(call);
  auto project = args.take<std::string>("namespace");
  auto include_embeddings = args.take_optional<bool>("includeEmbeddings");
  auto state = args.state<state::AppState>("state");
  auto database = args.state<db::DatabaseHandle>("database");
  if (!args) return;
  auto summary = cloud_sync_project_run(*call.app, *project, *state, *database, include_embeddings->value_or(false));
  if (!summary) return answer_json(call, std::unexpected(summary.error()));
  answer_json(call, summary->to_json());
}

void handle_cloud_push_file(shell::Call call) {
  Args args(call);
  auto path = args.take<std::string>("path");
  auto content = args.take<std::string>("content");
  auto session_id = args.take_optional<std::string>("sessionId");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, cloud_push_file(*state, *path, *content, *session_id));
}

void handle_cloud_list_transfers(shell::Call call) {
  Args args(call);
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, cloud_list_transfers(*state));
}

void handle_cloud_fetch_transfer(shell::Call call) {
  Args args(call);
  auto transfer_id = args.take<std::string>("transferId");
  auto local_path = args.take<std::string>("localPath");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, cloud_fetch_transfer(*state, *transfer_id, *local_path));
}

void handle_cloud_delete_transfer(shell::Call call) {
  Args args(call);
  auto transfer_id = args.take<std::string>("transferId");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, cloud_delete_transfer(*state, *transfer_id));
}

}  // namespace kestrune::lib

// The cloud commands' handlers: each binds its arguments and states to its body.
#include "commands/cloud/cloud_command_table.h"
#include "commands/cloud/cloud_config_record.h"
#include "commands/cloud/cloud_connection.h"
#include "commands/cloud/file_transfers.h"
#include "commands/cloud/project_sync.h"
#include "db/database.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::cloud {
namespace {

struct ConnectArgs {
  db::CloudConfig config;
};
inline auto describe(records::For<ConnectArgs> r) {
  return r.record("CloudConnectArgs", r.required("config", &ConnectArgs::config));
}

struct SyncProjectArgs {
  std::string project;
  std::optional<bool> include_embeddings;
};
inline auto describe(records::For<SyncProjectArgs> r) {
  return r.record("CloudSyncProjectArgs", r.required("namespace", &SyncProjectArgs::project),
                  r.optional("includeEmbeddings", &SyncProjectArgs::include_embeddings));
}

struct PushFileArgs {
  std::string path;
  std::string content;
  std::optional<std::string> session_id;
};
inline auto describe(records::For<PushFileArgs> r) {
  return r.record("CloudPushFileArgs", r.required("path", &PushFileArgs::path),
                  r.required("content", &PushFileArgs::content), r.optional("sessionId", &PushFileArgs::session_id));
}

struct FetchTransferArgs {
  std::string transfer_id;
  std::string local_path;
};
inline auto describe(records::For<FetchTransferArgs> r) {
  return r.record("CloudFetchTransferArgs", r.required("transferId", &FetchTransferArgs::transfer_id),
                  r.required("localPath", &FetchTransferArgs::local_path));
}

struct TransferIdArgs {
  std::string transfer_id;
};
inline auto describe(records::For<TransferIdArgs> r) {
  return r.record("CloudTransferIdArgs", r.required("transferId", &TransferIdArgs::transfer_id));
}

}  // namespace

const shell::Command cloud_connect_command =
    shell::bind<[](ConnectArgs args, state::AppState& state) { return cloud_connect(state, std::move(args.config)); }>;
const shell::Command cloud_disconnect_command = shell::bind<[](state::AppState& state) { cloud_disconnect(state); }>;
const shell::Command cloud_status_command = shell::bind<[](state::AppState& state) { return cloud_status(state); }>;
const shell::Command cloud_sync_project_command = shell::bind<[](const SyncProjectArgs& args, state::AppState& state,
                                                                 db::DatabaseHandle& database, shell::AppHandle& app) {
  return cloud_sync_project_run(app, args.project, state, database, args.include_embeddings.value_or(false));
}>;
const shell::Command cloud_push_file_command = shell::bind<[](const PushFileArgs& args, state::AppState& state) {
  return cloud_push_file(state, args.path, args.content, args.session_id);
}>;
const shell::Command cloud_list_transfers_command =
    shell::bind<[](state::AppState& state) { return cloud_list_transfers(state); }>;
const shell::Command cloud_fetch_transfer_command =
    shell::bind<[](const FetchTransferArgs& args, state::AppState& state) {
      return cloud_fetch_transfer(state, args.transfer_id, args.local_path);
    }>;
const shell::Command cloud_delete_transfer_command =
    shell::bind<[](const TransferIdArgs& args, state::AppState& state) {
      return cloud_delete_transfer(state, args.transfer_id);
    }>;

}  // namespace kestrune::commands::cloud

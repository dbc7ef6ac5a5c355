#pragma once
// Handlers of the cloud database commands (asynchronous): "cloud_connect", "cloud_disconnect",
// "cloud_status", "cloud_sync_project", "cloud_push_file", "cloud_list_transfers",
// "cloud_fetch_transfer" and "cloud_delete_transfer".

#include "shell/call.h"

namespace kestrune::lib {

void handle_cloud_connect(shell::Call call);
void handle_cloud_disconnect(shell::Call call);
void handle_cloud_status(shell::Call call);
void handle_cloud_sync_project(shell::Call call);
void handle_cloud_push_file(shell::Call call);
void handle_cloud_list_transfers(shell::Call call);
void handle_cloud_fetch_transfer(shell::Call call);
void handle_cloud_delete_transfer(shell::Call call);

}  // namespace kestrune::lib

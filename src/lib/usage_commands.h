#pragma once
// Handlers of "record_usage", "get_usage_records", "get_usage_summary", "set_sandbox_path" and
// "get_app_data_dir" (asynchronous).

#include "shell/call.h"

namespace kestrune::lib {

void handle_record_usage(shell::Call call);
void handle_get_usage_records(shell::Call call);
void handle_get_usage_summary(shell::Call call);
void handle_set_sandbox_path(shell::Call call);
void handle_get_app_data_dir(shell::Call call);

}  // namespace kestrune::lib

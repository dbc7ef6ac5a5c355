/*
 * Handlers that report the database status, read and write its config, and try a connection.
 */
#pragma once

#include "shell/call.h"

namespace kestrune::lib {

void handle_db_status(shell::Call call);
void handle_db_get_config(shell::Call call);
void handle_db_set_config(shell::Call call);
void handle_db_test_connection(shell::Call call);

}  // namespace kestrune::lib

#pragma once
// The CREATE statement of one activity entry and its bound values. Several entries can share
// one request: each then binds its values under its own suffix ("ts_3", "source_3", ...).

#include <string>

#include "commands/activity_log/activity_entry.h"
#include "db/surreal/value.h"

namespace kestrune::commands::activity_log {

// "CREATE type::record('activity', [...]) SET ...;" naming only the fields the entry has.
std::string create_statement(const ActivityEntry& entry, const std::string& suffix = {});

// The statement's values; a cost that is not a finite number is bound as NONE.
void bind_create_variables(const ActivityEntry& entry, const std::string& unique_key, const std::string& suffix,
                           db::surreal::Object& vars);

}  // namespace kestrune::commands::activity_log

#pragma once
// The all-projects loops: the registry is read under the shared handle's lock, then each project
// is visited under the lock again with its database selected, so a long walk lets other users in
// between projects. A project whose database cannot be selected is passed over silently.

#include <expected>
#include <functional>
#include <string>

#include "db/database.h"
#include "db/surreal/client.h"

namespace kestrune::db::code_graph {

struct ProjectRef {
  std::string name;  // the registry row's text `name`, else "unknown"
  std::string path;  // its text `path`, else ""
};

// Errors: the registry read's.
std::expected<void, std::string> for_each_project(DatabaseHandle& database,
                                                  const std::function<void(const ProjectRef&, surreal::Client&)>& visit);

}  // namespace kestrune::db::code_graph

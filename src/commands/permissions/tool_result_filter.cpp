#include "commands/permissions/tool_result_filter.h"

#include "commands/permissions/git_logins.h"
#include "commands/permissions/known_git_logins.h"

namespace kestrune::commands::permissions {

std::string shown_tool_result(std::string_view tool_name, std::string_view arguments, std::string output,
                              std::string_view folder) {
  return without_known_logins(without_git_logins(tool_name, arguments, std::move(output)), folder);
}

}  // namespace kestrune::commands::permissions

#include "app/extension_links.h"

#include "commands/agent/session/session_prompt.h"
#include "commands/extensions/manifest.h"
#include "commands/permissions/tool_guards.h"

namespace kestrune::app {

void connect_user_extensions() {
  namespace extensions = commands::extensions;
  commands::permissions::set_extension_permission_lookup(
      [](std::string_view tool_name) { return extensions::extension_tool_permission(tool_name); });
  commands::agent::session::set_extension_tools_provider([] {
    commands::agent::catalogue::ToolList tools;
    for (auto& tool : extensions::extension_tools_for_agent()) tools.push_back(std::move(tool.definition));
    return tools;
  });
}

}  // namespace kestrune::app

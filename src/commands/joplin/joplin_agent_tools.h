#pragma once
// The agents' note tools, "joplin_search" and "joplin_save_note", on the Joplin operations the
// area installs with `set_joplin_service`; until then the two answer "Unknown tool: {name}".

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

// The Joplin operations; each answers its whole text (results, confirmation or "Error: ...").
struct JoplinService {
  std::function<std::string(const std::string& query, const std::string& token)> search_notes;
  std::function<std::string(const std::string& title, const std::string& body,
                            const std::optional<std::string>& notebook, const std::string& token)>
      save_note;
};
void set_joplin_service(JoplinService service);

std::string joplin_tool(std::string_view name, const nlohmann::json& arguments, const std::optional<std::string>& token,
                        const JoplinService& service);

// The tools' body: the named tool on the installed operations and the application's token.
std::string joplin_tool_call(std::string_view name, const nlohmann::json& arguments,
                             const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools

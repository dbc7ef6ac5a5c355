#pragma once
// The one-line description and the preview that an approval question shows for a tool call.

#include <string>
#include <string_view>

#include "tools/tool_entry.h"

namespace kestrune::commands::permissions {

using agent::tools::ToolApprovalText;

// A tool of the installed table asks its own question, any other "Execute tool: {name}"; `arguments`
// is the call's JSON text as the model wrote it; text that is not JSON reads as {}.
ToolApprovalText describe_tool_for_approval(std::string_view tool_name, std::string_view arguments);

}  // namespace kestrune::commands::permissions

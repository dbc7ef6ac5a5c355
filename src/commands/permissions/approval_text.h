#pragma once
// The one-line description and the preview that an approval question shows for a tool call.

#include <string>
#include <string_view>

namespace kestrune::commands::permissions {

struct ToolApprovalText {
  std::string description;
  std::string preview;
  friend bool operator==(const ToolApprovalText&, const ToolApprovalText&) = default;
};

// `arguments` is the call's JSON text as the model wrote it; text that is not JSON reads as {}.
ToolApprovalText describe_tool_for_approval(std::string_view tool_name, std::string_view arguments);

}  // namespace kestrune::commands::permissions

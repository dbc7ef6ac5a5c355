#pragma once
// What to do with one tool call before it runs: run it, ask the user, or refuse it with a reason
// for the model. Pure functions of the call, apart from reading the user extensions' manifests.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrune::commands::permissions {

struct Allow {
  friend bool operator==(Allow, Allow) = default;
};
struct Ask {
  friend bool operator==(Ask, Ask) = default;
};
struct Block {
  std::string reason;
  friend bool operator==(const Block&, const Block&) = default;
};
using ToolCallVerdict = std::variant<Allow, Ask, Block>;

// The permission text of an installed user extension's tool ("whitelist", ...), or none. The
// extensions' loader belongs to the extensions area; until it is set, no extension is installed.
using ExtensionPermissionLookup = std::function<std::optional<std::string>(std::string_view tool_name)>;
void set_extension_permission_lookup(ExtensionPermissionLookup lookup);
std::optional<std::string> extension_tool_permission(std::string_view tool_name);

// `arguments` is the call's raw JSON text; `sandboxed` lets the sandbox set through unasked.
ToolCallVerdict classify_tool_call(std::string_view tool_name, std::string_view arguments, bool sandboxed);

// The high-risk mark of an approval request: a plain substring test of the lower-cased text,
// and of every command the decoded command line starts (elevated, a recursive rm, text piped
// into an interpreter, an interpreter given code on its command line).
bool command_needs_approval(std::string_view arguments);

// A program a call of a tool that runs commands or code would start (for code in another
// language, that language; for a build script, its platform), with the guard's risk class.
struct ProgramRisk {
  std::string program;
  bool high_risk = false;
  friend bool operator==(const ProgramRisk&, const ProgramRisk&) = default;
};
// Empty when the guard refuses the call or reads no program in it.
std::vector<ProgramRisk> program_risks(std::string_view tool_name, std::string_view arguments);

}  // namespace kestrune::commands::permissions

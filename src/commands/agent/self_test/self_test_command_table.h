#pragma once
// The agent tool self-test command.

#include "records/records.h"
#include "shell/command.h"

namespace kestrune::commands::agent::self_test {

struct TestAgentToolsArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<TestAgentToolsArgs> r) {
  return r.record("TestAgentToolsArgs", r.required("sandboxPath", &TestAgentToolsArgs::sandbox_path));
}

extern const shell::Command test_agent_tools_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"test_agent_tools", shell::Kind::Async, &test_agent_tools_command},
};

}  // namespace kestrune::commands::agent::self_test

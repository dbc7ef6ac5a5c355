#include "commands/agent/self_test/self_test_command_table.h"
#include "commands/agent/self_test/tool_self_test.h"
#include "shell/bind.h"

namespace kestrune::commands::agent::self_test {

const shell::Command test_agent_tools_command =
    shell::bind<[](const TestAgentToolsArgs& args) { return test_agent_tools(args.sandbox_path); }>;

}  // namespace kestrune::commands::agent::self_test

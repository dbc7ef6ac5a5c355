#pragma once
// Installs the Joplin operations into the agent's and the chat's note tools.

namespace kestrune::commands::joplin {

void install_joplin_tools();

}  // namespace kestrune::commands::joplin

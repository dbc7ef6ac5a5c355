// Which terminals a program other than the shell holds, asked of the terminal itself: the
// foreground process group is the one a close would end with its hang-up, whatever the shell
// tells of its jobs.
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "commands/terminal/terminal_manager.h"

namespace kestrune::commands::terminal {
namespace {

// The command name the kernel keeps for `pid` ("" once it is gone).
std::string command_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

std::optional<std::string> TerminalSession::foreground_program() const {
  if (pid_ <= 0) return std::nullopt;
  // The master end answers for its terminal: 0 once the shell's session has gone, no group then
  // being in the foreground; an interactive shell at its prompt has its own group there.
  const pid_t group = ::tcgetpgrp(master_.get());
  if (group <= 0 || group == pid_) return std::nullopt;
  return command_name(group);
}

std::vector<BusyTerminal> busy_terminals(TerminalManager& manager) {
  std::vector<BusyTerminal> out;
  for (const auto& session : manager.all())
    if (auto program = session->foreground_program()) out.push_back({session->id(), std::move(*program)});
  return out;
}

}  // namespace kestrune::commands::terminal

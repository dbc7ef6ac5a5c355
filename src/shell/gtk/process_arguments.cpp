/*
 * Splits /proc/self/cmdline at its null bytes and hands the pieces to execv, so a restart repeats
 * the arguments of the current start. A successful execv never returns, so whatever
 * restart_process gives back is the reason for a failure.
 */
#include "shell/gtk/process_arguments.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <fstream>
#include <iterator>

namespace kestrune::shell::gtk {

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start));
    // Stepping over one null keeps empty arguments: "a\0\0b\0" gives "a", "" and "b", and the
    // final null adds no entry.
    start = end + 1;
  }
  return arguments;
}

std::string restart_process() {
  std::vector<std::string> arguments = process_arguments();
  if (arguments.empty()) return "cannot read the process's command line";
  std::vector<char*> argv;
  // These pointers lead into `arguments`, which must stay unchanged until execv has run.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The executable's path, not /proc/self/exe: after an update replaced the file, the new
  // program is the one to start.
  std::error_code error;
  std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return "cannot find the executable: " + error.message();
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux appends this once the file is unlinked: "/opt/app (deleted)" becomes "/opt/app".
  if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
  ::execv(executable.c_str(), argv.data());
  return "cannot restart " + executable + ": " + std::strerror(errno);
}

}  // namespace kestrune::shell::gtk

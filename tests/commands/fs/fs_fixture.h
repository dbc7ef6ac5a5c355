/*
 * Gives file command tests an application and an empty temporary tree to point it at. Tests lay
 * out files, folders and links through the small helpers, then send a command through call, which
 * parses the JSON reply and wraps a refusal as an object with an "error" key. Paths given to the
 * helpers are relative to the tree, while path() gives the full form that commands receive.
 */
#pragma once
// The file commands through a headless shell over a temporary tree.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/area_shell.h"
#include "commands/fs/fs_command_table.h"
#include "support/temp_folder.h"

namespace kestrune::commands::fs {

namespace stdfs = std::filesystem;
using nlohmann::json;

class FsFixture : public ::testing::Test {
 protected:
  FsFixture() : app_(testing::make_area_shell({kCommands})) {}

  // The answer, or {"error": text}.
  json call(std::string_view command, json args) {
    auto reply = app_.invoke(command, std::move(args));
    json value = json::parse(reply.json);
    return reply.ok ? value : json{{"error", value}};
  }

  std::string path(const std::string& relative) const { return (tree_.path() / relative).string(); }
  void file(const std::string& relative, const std::string& text = "x\n") const { tree_.write(relative, text); }
  void folder(const std::string& relative) const { stdfs::create_directories(tree_.path() / relative); }
  void link(const std::string& target, const std::string& relative) const {
    stdfs::create_symlink(target, tree_.path() / relative);
  }
  // Runs in the tree's folder and returns standard output alone; a pipe that cannot be opened also
  // gives an empty string.
  std::string run(const std::string& command) const {
    std::string out;
    if (FILE* pipe = ::popen(("cd '" + tree_.str() + "' && " + command).c_str(), "r")) {
      char buffer[4096];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      ::pclose(pipe);
    }
    return out;
  }

  // Declared before app_, so the application is destroyed first, while its tree still exists.
  testing::TempFolder tree_;
  testing::AreaShell app_;
};

}  // namespace kestrune::commands::fs

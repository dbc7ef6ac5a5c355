#pragma once
// A headless application with the real shell context (authority included) and the plugins
// under test, in a data folder of its own.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/headless_shell.h"
#include "shell/plugin.h"

namespace kestrune::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// `with_authority` false: a context without the command authority, every call allowed (for
// plugin commands that the page is not granted).
std::unique_ptr<shell::HeadlessShell> plugin_shell(std::vector<std::shared_ptr<shell::Plugin>> plugins,
                                                   bool with_authority = true);

nlohmann::json value_of(const shell::Reply& reply);
std::string error_of(const shell::Reply& reply);

// Runs a program and returns its standard output; fails the test when it fails.
std::string run_program(const std::string& command);

}  // namespace kestrune::testing

#pragma once
// Starts the desktop's helper programs (xdg-open, xdg-mime, dbus-send) from an argument
// vector, never through a shell. Standard input and error go to /dev/null.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::shell::plugins {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the program and returns; it is reaped in the background.
  virtual std::expected<void, std::string> start(const std::vector<std::string>& argv) = 0;
  struct Finished {
    int status = 0;
    std::string output;  // standard output, at most 64 KiB
  };
  // Runs the program to its end; killed after `timeout`.
  virtual std::expected<Finished, std::string> run(const std::vector<std::string>& argv,
                                                   std::chrono::milliseconds timeout) = 0;
};

std::shared_ptr<Launcher> system_launcher();

}  // namespace kestrune::shell::plugins

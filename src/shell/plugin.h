#pragma once
// A shell plugin: serves the "plugin:<name>|<command>" calls of the page.

#include <string>
#include <string_view>

#include "shell/call.h"

namespace kestrune::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once when the application is built, before the set-up step.
  virtual void setup(AppHandle&) {}
  // Called once, on the main thread, when the main window's page has first finished loading:
  // the place for start-up work the page need not wait for.
  virtual void first_page_shown(AppHandle&) {}
  // Takes over the call and answers it; returns false for a command it does not have.
  virtual bool handle(std::string_view command, Call& call) = 0;
};

}  // namespace kestrune::shell

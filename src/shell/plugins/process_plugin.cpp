/*
 * Ends or restarts the application on request: each command answers its call first and only then
 * acts on the application handle.
 */
#include "shell/plugins/process_plugin.h"

#include <climits>

#include "shell/app_handle.h"
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

class ProcessPlugin : public Plugin {
 public:
  std::string_view name() const override { return "process"; }

  bool handle(std::string_view command, Call& call) override {
    if (command == "exit") {
      Arguments args(command, arguments(call));
      auto code = args.optional_integer("code");
      // The comma expression answers and then yields true: a bad argument still counts as a
      // handled command.
      if (!code) return answer_error(call, code.error()), true;
      std::int64_t status = code->value_or(0);
      // The exit status is an int: 3000000000 would not survive the cast below, so it is refused.
      if (status < INT_MIN || status > INT_MAX) {
        return answer_error(call, args.wrong_type("code", "a 32-bit integer")), true;
      }
      auto app = call.app;
      answer_value(call, nullptr);
      app->exit(static_cast<int>(status));
      return true;
    }
    if (command == "restart") {
      auto app = call.app;
      answer_value(call, nullptr);
      app->restart();
      return true;
    }
    return false;
  }
};

}  // namespace

std::shared_ptr<Plugin> make_process_plugin() { return std::make_shared<ProcessPlugin>(); }

}  // namespace kestrune::shell::plugins

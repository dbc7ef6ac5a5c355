/*
 * Answers questions about the host by passing uname, the os-release files and the locale variables
 * through two text converters that other code can call too. One command name selects one fact.
 * Nothing is cached and the plugin holds no state, so each call looks again.
 */
#include "shell/plugins/os_plugin.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

// VERSION_ID of the distribution, else the kernel release.
std::string os_version() {
  // The first non-empty VERSION_ID wins. A missing file gives no lines and an empty value lets the
  // search go on, so the kernel release is used only after both files.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("VERSION_ID=")) continue;
      std::string value = line.substr(11);
      // VERSION_ID="24.04" leaves "24.04" with its quotes after the 11-character prefix; cutting
      // both ends gives 24.04.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
      }
      if (!value.empty()) return value;
    }
  }
  utsname names{};
  return ::uname(&names) == 0 ? names.release : "unknown";
}

std::optional<std::string> current_locale() {
  // The first variable that is set and not empty decides, even if it yields no tag: LC_ALL=C gives
  // nothing although LANG may be de_CH.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) return bcp47_locale(value);
  }
  return std::nullopt;
}

class OsPlugin : public Plugin {
 public:
  std::string_view name() const override { return "os"; }

  bool handle(std::string_view command, Call& call) override {
    if (command == "arch") {
      utsname names{};
      answer_value(call, ::uname(&names) == 0 ? normalized_arch(names.machine) : "unknown");
    } else if (command == "exe_extension") {
      answer_value(call, "");
    } else if (command == "family") {
      answer_value(call, "unix");
    } else if (command == "hostname") {
      // The extra byte stays zero, so a name cut to the buffer still ends properly.
      char host[HOST_NAME_MAX + 1] = {};
      answer_value(call, ::gethostname(host, sizeof host - 1) == 0 ? host : "");
    } else if (command == "locale") {
      auto locale = current_locale();
      answer_value(call, locale ? nlohmann::json(*locale) : nlohmann::json(nullptr));
    } else if (command == "os_type" || command == "platform") {
      answer_value(call, "linux");
    } else if (command == "version") {
      answer_value(call, os_version());
    } else {
      // Not one of this plugin's commands; the call is left unanswered.
      return false;
    }
    return true;
  }
};

}  // namespace

std::optional<std::string> bcp47_locale(std::string_view posix) {
  // language[_territory][.codeset][@modifier]
  posix = posix.substr(0, posix.find_first_of(".@"));
  if (posix.empty() || posix == "C" || posix == "POSIX") return std::nullopt;
  std::string tag(posix);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

std::string normalized_arch(std::string_view machine) {
  if (machine == "amd64" || machine == "x86_64") return "x86_64";
  if (machine == "arm64" || machine == "aarch64") return "aarch64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  // armv6l and armv7l both become arm; a name outside these lists passes through unchanged.
  if (machine.starts_with("armv") || machine == "arm") return "arm";
  return std::string(machine);
}

std::shared_ptr<Plugin> make_os_plugin() { return std::make_shared<OsPlugin>(); }

}  // namespace kestrune::shell::plugins

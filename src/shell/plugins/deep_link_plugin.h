#pragma once
// "deep-link": links of the application's schemes ("kestruneapp:…") reach the running
// instance.
//
// The desktop hands such a link to the program named in our .desktop entry
// (MimeType=x-scheme-handler/<scheme>), which starts a new process. That process finds the
// running instance through a unix socket in $XDG_RUNTIME_DIR (a lock file next to it decides
// which process is the running instance, so two starts cannot both claim it), hands over its
// links and ends. The running instance keeps the latest links (get_current) and emits them to
// the page as the event "deep-link-open" (a list of link texts).
//
// Commands: get_current → [link] | null; is_registered {protocol} → bool;
// register {protocol}; unregister {protocol}.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/event.h"
#include "shell/plugin.h"
#include "shell/plugins/launcher.h"

namespace kestrune::shell::plugins {

// The links handed over by another start of the program, each as it was given.
inline constexpr PageEvent<std::vector<std::string>> kDeepLinkOpen{"deep-link-open"};

// The plugin's slice of the event table.
inline constexpr EventEntry kEvents[] = {declared(kDeepLinkOpen)};

struct DeepLinkOptions {
  // Schemes without ":"; by default those of the "deep-link" plugin settings.
  std::optional<std::vector<std::string>> schemes;
  // The process's own arguments (argv[0] first); by default read from /proc/self/cmdline.
  std::optional<std::vector<std::string>> arguments;
  // The socket of the running instance; by default $XDG_RUNTIME_DIR/<identifier>.sock, or
  // instance.sock in the data folder.
  std::optional<std::filesystem::path> socket_path;
  // Writes or refreshes our .desktop handler entry once the first page is shown, when it differs.
  bool register_on_start = true;
  // Called when another instance is running and has received our links; by default the
  // process ends here, before any window opens.
  std::function<void()> on_handed_over;
  std::shared_ptr<Launcher> launcher = system_launcher();
};

std::shared_ptr<Plugin> make_deep_link_plugin(DeepLinkOptions options = {});

// The .desktop entry that makes `executable` the handler of the schemes.
std::string handler_desktop_entry(const std::string& product_name, const std::string& executable,
                                  const std::vector<std::string>& schemes);

}  // namespace kestrune::shell::plugins

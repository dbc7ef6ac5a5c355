#pragma once
// "dialog": message boxes and the file chooser, shown over the application window on the GTK
// main thread. Each call is answered when the user closes its dialog.
//
//   message {message, title?, kind?, okLabel?} → null
//   ask     {message, title?, kind?, yesLabel?, noLabel?} → bool
//   confirm {message, title?, kind?, okLabel?, cancelLabel?} → bool
//   open    {title?, defaultPath?, filters?, multiple?, directory?} → path | [path] | null
//   save    {title?, defaultPath?, filters?} → path | null
// kind: "info" (default), "warning" or "error"; filters: [{name, extensions: ["png", …]}].

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"

namespace kestrune::shell::plugins {

struct MessageDialogRequest {
  enum class Kind { Info, Warning, Error };
  enum class Buttons { Ok, YesNo, OkCancel };
  std::string message;
  std::optional<std::string> title;
  Kind kind = Kind::Info;
  Buttons buttons = Buttons::Ok;
  std::string accept_label;                 // "OK", "Yes"
  std::optional<std::string> reject_label;  // "No", "Cancel"
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
  bool save = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

std::expected<MessageDialogRequest, std::string> parse_message_dialog(std::string_view command,
                                                                      const nlohmann::json& args);
std::expected<FileDialogRequest, std::string> parse_file_dialog(std::string_view command,
                                                                const nlohmann::json& args);

std::shared_ptr<Plugin> make_dialog_plugin();

}  // namespace kestrune::shell::plugins

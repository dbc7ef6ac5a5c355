// Reading dialog requests from a call's arguments; kept apart from GTK so it can be tested
// without a display.

#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {

// Each optional lookup yields an expected around an optional: the outer test catches a wrong
// value, the inner one an absent key. The first error ends the parse. A command other than ask or
// confirm is read as message.
std::expected<MessageDialogRequest, std::string> parse_message_dialog(std::string_view command,
                                                                      const nlohmann::json& values) {
  Arguments args(command, values);
  MessageDialogRequest request;
  auto message = args.text("message");
  if (!message) return std::unexpected(message.error());
  request.message = *message;
  auto title = args.optional_text("title");
  if (!title) return std::unexpected(title.error());
  request.title = *title;
  auto kind = args.optional_text("kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind) {
    if (**kind == "info") request.kind = MessageDialogRequest::Kind::Info;
    else if (**kind == "warning") request.kind = MessageDialogRequest::Kind::Warning;
    else if (**kind == "error") request.kind = MessageDialogRequest::Kind::Error;
    else return std::unexpected(args.wrong_type("kind", "\"info\", \"warning\" or \"error\""));
  }

  // An absent label takes the fallback; an error is handed on and tested below, once the command
  // has chosen its keys.
  auto label = [&](const char* key, const char* fallback) -> std::expected<std::string, std::string> {
    auto given = args.optional_text(key);
    if (!given) return std::unexpected(given.error());
    return given->value_or(fallback);
  };
  std::expected<std::string, std::string> accept, reject;
  if (command == "ask") {
    request.buttons = MessageDialogRequest::Buttons::YesNo;
    accept = label("yesLabel", "Yes");
    reject = label("noLabel", "No");
  } else if (command == "confirm") {
    request.buttons = MessageDialogRequest::Buttons::OkCancel;
    accept = label("okLabel", "OK");
    reject = label("cancelLabel", "Cancel");
  } else {
    accept = label("okLabel", "OK");
  }
  if (!accept) return std::unexpected(accept.error());
  request.accept_label = *accept;
  // For a plain message reject was never assigned and holds an empty string, not an error.
  // Skipping it leaves reject_label unset, which is what keeps show_message from adding a second
  // button.
  if (request.buttons != MessageDialogRequest::Buttons::Ok) {
    if (!reject) return std::unexpected(reject.error());
    request.reject_label = *reject;
  }
  return request;
}

std::expected<FileDialogRequest, std::string> parse_file_dialog(std::string_view command,
                                                                const nlohmann::json& values) {
  Arguments args(command, values);
  FileDialogRequest request;
  request.save = command == "save";
  auto title = args.optional_text("title");
  if (!title) return std::unexpected(title.error());
  request.title = *title;
  auto default_path = args.optional_text("defaultPath");
  if (!default_path) return std::unexpected(default_path.error());
  request.default_path = *default_path;
  // A save never reads these two, so they stay false even if given; on_file_response then answers
  // a save with one path, not a list.
  if (!request.save) {
    auto multiple = args.optional_flag("multiple");
    if (!multiple) return std::unexpected(multiple.error());
    request.multiple = multiple->value_or(false);
    auto directory = args.optional_flag("directory");
    if (!directory) return std::unexpected(directory.error());
    request.directory = directory->value_or(false);
  }
  // Without filters the list stays empty and the chooser gets no filter at all.
  if (const nlohmann::json* filters = args.value("filters")) {
    const std::string shape = "a list of {name, extensions}";
    if (!filters->is_array()) return std::unexpected(args.wrong_type("filters", shape));
    for (const auto& filter : *filters) {
      // The contains tests must come before the lookups, because operator[] on a const json object
      // requires the key to exist. One bad entry refuses the whole request.
      if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() ||
          !filter.contains("extensions") || !filter["extensions"].is_array()) {
        return std::unexpected(args.wrong_type("filters", shape));
      }
      FileFilter parsed{filter["name"].get<std::string>(), {}};
      for (const auto& extension : filter["extensions"]) {
        if (!extension.is_string()) return std::unexpected(args.wrong_type("filters", shape));
        std::string text = extension.get<std::string>();
        // One leading dot goes: ".png" becomes "png" and ".tar.gz" becomes "tar.gz".
        // show_file_chooser puts "*." in front, so a dot left here would give "*..png".
        if (text.starts_with('.')) text.erase(0, 1);
        parsed.extensions.push_back(std::move(text));
      }
      request.filters.push_back(std::move(parsed));
    }
  }
  return request;
}

}  // namespace kestrune::shell::plugins

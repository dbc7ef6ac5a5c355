/*
 * Opens links and paths in desktop programs and shows items in the file manager. The two open
 * commands read their arguments, ask check_open whether the target may be opened with the given
 * program, and start it through launch. Revealing an item takes another way: it tests the path,
 * then talks to the file manager from a background task, which also answers the call. The shared
 * launcher does all the starting of programs.
 */
#include "shell/plugins/opener_plugin.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "runtime/task_pool.h"
#include "shell/app_handle.h"
#include "shell/plugins/opener_scope.h"
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

namespace fs = std::filesystem;

// The opener's scope test for this call. Without an authority that holds the opener's scopes
// nothing opens.
std::expected<void, std::string> check_open(const Call& call, std::string_view command, OpenTarget kind,
                                            std::string_view target, const std::optional<std::string>& with) {
  // The cast gives null both when there is no authority and when it is of another type; either way
  // the open is refused.
  auto scope = std::dynamic_pointer_cast<const OpenerScope>(call.app->context().authority);
  if (!scope) return std::unexpected(open_refusal(kind, target, with));
  return scope->check_open(command, call.origin.window, call.origin.url, kind, target, with);
}

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<Launcher> launcher) : launcher_(std::move(launcher)) {}

  std::string_view name() const override { return "opener"; }

  bool handle(std::string_view command, Call& call) override {
    Arguments args(command, arguments(call));
    // open_url returns nothing, so the comma supplies the true that marks the command as taken,
    // also when the answer was an error.
    if (command == "open_url") return open_url(args, call), true;
    if (command == "open_path") return open_path(args, call), true;
    if (command == "reveal_item_in_dir") return reveal(args, call), true;
    return false;
  }

 private:
  void open_url(const Arguments& args, Call& call) {
    auto url = args.text("url");
    if (!url) return answer_error(call, url.error());
    auto with = args.optional_text("with");
    if (!with) return answer_error(call, with.error());
    if (auto allowed = check_open(call, "open_url", OpenTarget::Url, *url, *with); !allowed) {
      spdlog::warn("[opener] refused a link");
      return answer_error(call, allowed.error());
    }
    // The target is an argument of its own and no shell reads it, so blanks or quotes in it need
    // no escaping. A program given in `with` replaces xdg-open.
    launch(call, *with ? std::vector<std::string>{**with, *url}
                       : std::vector<std::string>{"xdg-open", *url});
  }

  void open_path(const Arguments& args, Call& call) {
    auto path = args.text("path");
    if (!path) return answer_error(call, path.error());
    auto with = args.optional_text("with");
    if (!with) return answer_error(call, with.error());
    if (auto allowed = check_open(call, "open_path", OpenTarget::Path, *path, *with); !allowed) {
      return answer_error(call, allowed.error());
    }
    launch(call, *with ? std::vector<std::string>{**with, *path}
                       : std::vector<std::string>{"xdg-open", *path});
  }

  // Asks the file manager to show the item; without one, opens the folder that holds it.
  void reveal(const Arguments& args, Call& call) {
    auto path = args.text("path");
    if (!path) return answer_error(call, path.error());
    fs::path item(*path);
    std::error_code error;
    // The error_code overload makes a failed lookup count as a missing item instead of throwing.
    // Relative paths are refused because file_uri needs an absolute one.
    if (!item.is_absolute() || !fs::exists(item, error)) {
      return answer_error(call, "cannot reveal " + *path + ": no such absolute path");
    }
    // run may block for up to five seconds, so it goes to a background task. The call moves along
    // to be answered there, and the copied shared_ptr keeps the launcher alive even if the plugin
    // goes first.
    runtime::spawn_blocking([launcher = launcher_, item, call = std::move(call)]() mutable {
      // --print-reply makes dbus-send wait for the reply, so its exit status tells whether a file
      // manager took the request. dbus-send splits arrays at commas; file_uri writes a comma as
      // %2C, which keeps such a name in one item.
      auto shown = launcher->run({"dbus-send", "--session", "--print-reply",
                                  "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                  "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1.ShowItems",
                                  "array:string:" + file_uri(item.string()), "string:"},
                                 std::chrono::seconds(5));
      if (shown && shown->status == 0) return answer_value(call, nullptr);
      // For /home/me/a.txt this opens /home/me.
      auto opened = launcher->start({"xdg-open", item.parent_path().string()});
      if (!opened) return answer_error(call, opened.error());
      answer_value(call, nullptr);
    }, "reveal item");
  }

  // Success means that the program was started, not that it managed to open the target, since
  // start does not wait for its end.
  void launch(Call& call, const std::vector<std::string>& argv) {
    auto started = launcher_->start(argv);
    if (!started) return answer_error(call, started.error());
    answer_value(call, nullptr);
  }

  std::shared_ptr<Launcher> launcher_;
};

}  // namespace

std::string file_uri(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The bytes must be unsigned: a negative char is not valid for isalnum and would give a wrong
  // index into kHex.
  for (unsigned char c : absolute_path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

std::shared_ptr<Plugin> make_opener_plugin(std::shared_ptr<Launcher> launcher) {
  return std::make_shared<OpenerPlugin>(std::move(launcher));
}

}  // namespace kestrune::shell::plugins

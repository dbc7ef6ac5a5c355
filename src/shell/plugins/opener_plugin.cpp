#include "shell/plugins/opener_plugin.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "config/command_authority.h"
#include "runtime/task_pool.h"
#include "shell/app_handle.h"
#include "shell/ipc_router.h"
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

namespace fs = std::filesystem;

// The scopes that apply to this call: the command scopes of the entries that let it through,
// and the opener's global scope. Without the configured authority nothing applies.
std::expected<std::vector<std::shared_ptr<const config::DecodedScope>>, std::string> scopes_for(
    const Call& call, std::string_view command) {
  std::vector<std::shared_ptr<const config::DecodedScope>> scopes;
  auto authority =
      std::dynamic_pointer_cast<const config::CommandAuthority>(call.app->context().authority);
  if (!authority) return scopes;
  std::string key = "plugin:opener|" + std::string(command);
  auto origin = is_app_origin(call.origin.url) ? config::CallOrigin::local_page()
                                               : config::CallOrigin::remote_page(call.origin.url);
  if (auto grants = authority->check_call(key, call.origin.window, call.origin.window, origin)) {
    for (const auto& grant : *grants) {
      if (!grant.scope_id) continue;
      auto scope = authority->command_scope_of(*grant.scope_id);
      if (!scope) return std::unexpected(scope.error());
      scopes.push_back(*scope);
    }
  }
  auto global = authority->global_scope_of("opener");
  if (!global) return std::unexpected(global.error());
  scopes.push_back(*global);
  return scopes;
}

std::vector<const config::DecodedScope*> raw(
    const std::vector<std::shared_ptr<const config::DecodedScope>>& scopes) {
  std::vector<const config::DecodedScope*> out;
  for (const auto& scope : scopes) out.push_back(scope.get());
  return out;
}

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<Launcher> launcher) : launcher_(std::move(launcher)) {}

  std::string_view name() const override { return "opener"; }

  bool handle(std::string_view command, Call& call) override {
    Arguments args(command, arguments(call));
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
    auto scopes = scopes_for(call, "open_url");
    if (!scopes) return answer_error(call, scopes.error());
    if (auto allowed = config::check_open_url(raw(*scopes), *url, *with); !allowed) {
      spdlog::warn("[opener] refused a link");
      return answer_error(call, allowed.error());
    }
    launch(call, *with ? std::vector<std::string>{**with, *url}
                       : std::vector<std::string>{"xdg-open", *url});
  }

  void open_path(const Arguments& args, Call& call) {
    auto path = args.text("path");
    if (!path) return answer_error(call, path.error());
    auto with = args.optional_text("with");
    if (!with) return answer_error(call, with.error());
    auto scopes = scopes_for(call, "open_path");
    if (!scopes) return answer_error(call, scopes.error());
    bool denied = false, allowed = false;
    for (const auto* scope : raw(*scopes)) {
      auto applies = [&](const config::ScopeEntry& entry) {
        return entry.kind == config::ScopeEntry::Kind::Path && entry.pattern.matches(*path) &&
               entry.app.holds(*with);
      };
      for (const auto& entry : scope->denied) denied = denied || applies(entry);
      for (const auto& entry : scope->allowed) allowed = allowed || applies(entry);
    }
    if (denied || !allowed) {
      return answer_error(call, "Not allowed to open path " + *path + (*with ? " with " + **with : ""));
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
    if (!item.is_absolute() || !fs::exists(item, error)) {
      return answer_error(call, "cannot reveal " + *path + ": no such absolute path");
    }
    runtime::spawn_blocking([launcher = launcher_, item, call = std::move(call)]() mutable {
      auto shown = launcher->run({"dbus-send", "--session", "--print-reply",
                                  "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                  "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1.ShowItems",
                                  "array:string:" + file_uri(item.string()), "string:"},
                                 std::chrono::seconds(5));
      if (shown && shown->status == 0) return answer_value(call, nullptr);
      auto opened = launcher->start({"xdg-open", item.parent_path().string()});
      if (!opened) return answer_error(call, opened.error());
      answer_value(call, nullptr);
    }, "reveal item");
  }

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

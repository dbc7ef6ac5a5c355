// A small application on the window shell, for the end-to-end test and the benchmarks: an
// in-memory page and a few commands that exercise the bridge. Not shipped.

#include <atomic>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/task_pool.h"
#include "runtime/timer.h"
#include "shell/app_builder.h"
#include "shell/app_handle.h"
#include "shell/plugin.h"
#include "shell/gtk/window_shell.h"

namespace {

using namespace kestrune::shell;

constexpr const char* kIndexHtml = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Kestrune</title>
<link rel="stylesheet" href="/style.css">
<script type="module" src="/app.js"></script>
</head>
<body>
<h1>Kestrune shell demo</h1>
<p id="status">waiting for the bridge</p>
<button id="echo">Echo</button>
<ul id="events"></ul>
</body>
</html>
)HTML";

constexpr const char* kAppJs = R"JS(const bridge = window.__KESTRUNE__;
const status = document.getElementById("status");
const events = document.getElementById("events");
status.textContent = bridge ? "bridge ready" : "no bridge";
document.getElementById("echo").addEventListener("click", async () => {
  try {
    status.textContent = "echo: " + JSON.stringify(await bridge.invoke("echo", { text: "hello" }));
  } catch (error) {
    status.textContent = "echo failed: " + error;
  }
});
for (const name of ["menu-action", "menu-navigate"]) {
  bridge.listen(name, ({ event, payload }) => {
    const item = document.createElement("li");
    item.textContent = event + ": " + JSON.stringify(payload);
    events.append(item);
  });
}
)JS";

constexpr const char* kStyleCss =
    "body { font-family: sans-serif; background: #0a0a0f; color: #e8e8ef; margin: 2em; }\n"
    "button { font-size: 1em; padding: 0.4em 1em; }\n";

class MemoryAssets final : public AssetSource {
 public:
  MemoryAssets() {
    assets_["/index.html"] = Asset{kIndexHtml, "text/html",
                                   "default-src 'self'; style-src 'self' 'unsafe-inline'"};
    assets_["/app.js"] = Asset{kAppJs, "text/javascript", std::nullopt};
    assets_["/style.css"] = Asset{kStyleCss, "text/css", std::nullopt};
  }
  std::optional<Asset> get(std::string_view path) const override {
    auto found = assets_.find(std::string(path));
    if (found == assets_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, Asset> assets_;
};

std::atomic<int> echo_calls{0};

// What the set-up step saw, in order. This page makes no call as it starts, so the step's
// waiting work may start only once the page has loaded.
std::mutex setup_seen_mutex;
std::vector<std::string> setup_seen;

void note_setup(std::string what) {
  std::lock_guard lock(setup_seen_mutex);
  setup_seen.push_back(std::move(what));
}

const nlohmann::json* argument(const Call& call, const char* key) {
  const auto* payload = std::get_if<nlohmann::json>(&call.payload);
  if (!payload || !payload->is_object() || !payload->contains(key)) return nullptr;
  return &(*payload)[key];
}

// The page's channel number from a "__CHANNEL__:ID" argument.
std::optional<std::uint32_t> channel_id(const Call& call) {
  const auto* value = argument(call, "channel");
  if (!value || !value->is_string()) return std::nullopt;
  const std::string text = value->get<std::string>();
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(text.data() + kPrefix.size(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

bool dispatch(Call& call) {
  if (call.command == "echo") {
    ++echo_calls;
    const auto* payload = std::get_if<nlohmann::json>(&call.payload);
    call.answer(payload ? Reply::success(payload->dump()) : Reply::failure("echo takes JSON"));
    return true;
  }
  if (call.command == "echo_later") {
    const auto* delay = argument(call, "delayMs");
    const int ms = delay && delay->is_number_integer() ? delay->get<int>() : 20;
    auto owned = std::make_shared<Call>(std::move(call));
    kestrune::runtime::run_after(std::chrono::milliseconds(ms), [owned] {
      owned->answer(Reply::success(std::get<nlohmann::json>(owned->payload).dump()));
    });
    return true;
  }
  if (call.command == "setup_order") {
    std::lock_guard lock(setup_seen_mutex);
    call.answer(Reply::success(nlohmann::json(setup_seen).dump()));
    return true;
  }
  if (call.command == "echo_calls") {
    call.answer(Reply::success(std::to_string(echo_calls.load())));
    return true;
  }
  if (call.command == "fail") throw std::runtime_error("the demo command failed on purpose");
  if (call.command == "count_to") {
    const auto id = channel_id(call);
    const auto* count = argument(call, "count");
    if (!id || !count || !count->is_number_integer()) {
      call.answer(Reply::failure("count_to needs a channel and a count"));
      return true;
    }
    // From a worker thread, as long-running commands send.
    kestrune::runtime::spawn([owned = std::make_shared<Call>(std::move(call)), id = *id,
                              count = count->get<int>()] {
      for (int i = 1; i <= count; ++i) owned->app->send_to_channel(id, std::to_string(i));
      owned->answer(Reply::success("null"));
    });
    return true;
  }
  return false;
}

MenuBar demo_menu() {
  MenuBar bar;
  bar.menus.push_back(Submenu{"File", true,
                              {MenuItem::plain("new-agent-session", "New Agent Session", "CmdOrCtrl+N"),
                               MenuItem::plain("new-chat", "New Chat", "CmdOrCtrl+Shift+N"),
                               MenuItem::separator(),
                               MenuItem::plain("settings", "Settings...", "CmdOrCtrl+,"),
                               MenuItem::separator(),
                               MenuItem::predefined_item(PredefinedItem::CloseWindow)}});
  bar.menus.push_back(Submenu{"Edit", true,
                              {MenuItem::predefined_item(PredefinedItem::Undo),
                               MenuItem::predefined_item(PredefinedItem::Redo),
                               MenuItem::separator(),
                               MenuItem::predefined_item(PredefinedItem::Cut),
                               MenuItem::predefined_item(PredefinedItem::Copy),
                               MenuItem::predefined_item(PredefinedItem::Paste),
                               MenuItem::predefined_item(PredefinedItem::SelectAll)}});
  bar.menus.push_back(Submenu{"Navigate", true,
                              {MenuItem::plain("nav-chat", "Chat", "CmdOrCtrl+2")}});
  return bar;
}

void on_menu(AppHandle& app, const std::string& id) {
  if (id == "new-chat" || id == "new-agent-session") {
    app.emit("menu-action", nlohmann::json(id).dump());
  } else if (id == "settings") {
    app.emit("menu-navigate", "\"/settings\"");
  } else if (id == "nav-chat") {
    app.emit("menu-navigate", "\"/\"");
  }
}

// Hears when the main window's page has first loaded.
class LoadWatch final : public Plugin {
 public:
  std::string_view name() const override { return "load-watch"; }
  void first_page_shown(AppHandle&) override { note_setup("page loaded"); }
  bool handle(std::string_view, Call&) override { return false; }
};

// As the application's set-up does: the window opens, then the step waits on work of its own.
std::expected<void, std::string> demo_setup(AppHandle& app) {
  if (auto menu = app.set_menu(demo_menu(), on_menu); !menu) return menu;
  app.open_windows_now();
  app.wait_with_windows_live([] { note_setup("set-up work"); });
  return {};
}

}  // namespace

int main() {
  ShellContext context;
  WindowSettings main_window;
  main_window.title = "Kestrune";
  main_window.width = 1400;
  main_window.height = 900;
  main_window.min_width = 375;
  main_window.min_height = 500;
  context.windows.push_back(main_window);
  context.assets = std::make_shared<MemoryAssets>();

  AppBuilder builder;
  builder.plugin(std::make_shared<LoadWatch>()).handler(dispatch).on_setup(demo_setup);
  auto status = kestrune::shell::gtk::run_window_app(
      std::move(builder), std::move(context),
      kestrune::shell::gtk::WindowShellOptions::from_process_arguments());
  if (!status) {
    std::fprintf(stderr, "error while running Kestrune: %s\n", status.error().c_str());
    return 101;
  }
  return *status;
}

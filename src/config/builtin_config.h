#pragma once
// The application's built-in configuration: identity, the main window, the content security
// policy of its pages, the build section, packaging and plugin settings. Built from constants
// at every start; nothing is read from disk or the environment.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/bundle_settings.h"
#include "config/url.h"

namespace kestrune::config {

enum class WindowTheme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct Position {
  double x = 0, y = 0;
};

struct PreventOverflowMargin {
  std::uint32_t width = 0, height = 0;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<std::array<std::uint8_t, 4>> color;
};

// One window. A default-constructed entry is what a window that gives no settings receives.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a page path in the embedded assets, or an outside address
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<std::variant<bool, PreventOverflowMargin>> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Kestrune shell";  // the shell's generic title
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<WindowTheme> theme;  // absent: follow the system
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<Position> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<ParsedUrl> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::array<std::uint8_t, 4>> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
};

// A policy as one text, or as directive name → sources.
using ContentSecurityPolicy =
    std::variant<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>;

// Either a switch that forbids every modification, or the directives left unmodified.
using PolicyModification = std::variant<bool, std::vector<std::string>>;

struct AssetProtocolScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool require_literal_leading_dot = false;
};

struct AssetProtocol {
  bool enable = false;
  AssetProtocolScope scope;
};

struct IsolationPattern {
  std::string folder;
};
using PagePattern = std::variant<std::monostate, IsolationPattern>;  // monostate: plain

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> csp;
  std::optional<ContentSecurityPolicy> dev_csp;
  bool freeze_prototype = false;
  PolicyModification dangerous_disable_asset_csp_modification = false;
  AssetProtocol asset_protocol;
  PagePattern pattern;
  std::vector<std::string> capabilities;
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
};

struct AppSettings {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::optional<std::string> tray_icon;  // never configured
  bool macos_private_api = false;
  bool with_global_api = false;
  bool enable_gtk_app_id = false;

  const WindowSettings* window(std::string_view label) const;
};

// Where the user interface comes from: an address, a folder, or a list of files.
using FrontendSource = std::variant<ParsedUrl, std::string, std::vector<std::string>>;

struct BuildSettings {
  std::optional<ParsedUrl> dev_url;
  std::optional<FrontendSource> frontend_dist;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command, before_build_command, before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::string> additional_watch_folders;
};

struct BuiltinConfig {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  PluginSettings plugins;
};

// The policy of every page, in every mode. Scripts are governed by "default-src 'self'" plus
// the hashes the shell adds when it serves a page.
extern const char* const kContentSecurityPolicy;

BuiltinConfig build_builtin_config();

}  // namespace kestrune::config

#pragma once
// What the shell is built with: the application's configuration, its embedded page and the
// authority that decides which calls the page may make.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::shell {

struct Asset {
  std::string bytes;
  std::string mime_type;
  // The Content-Security-Policy header to send with it, if any (HTML pages).
  std::optional<std::string> content_security_policy;
};

// Serves the page's files by path ("/index.html", "/assets/...").
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<Asset> get(std::string_view path) const = 0;
};

struct WindowSettings {
  std::string label = "main";
  std::string title;
  std::string url = "index.html";
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height;
  bool resizable = true;
};

// Decides whether a call from the page is allowed. `command` is the full name ("plugin:x|y"
// for plugin commands). Returns the refusal text, or nothing when the call may proceed.
class CommandAuthority {
 public:
  virtual ~CommandAuthority() = default;
  virtual std::optional<std::string> refuse(std::string_view command, std::string_view window,
                                            std::string_view url) const = 0;
};

// An image as raw pixels: RGBA, 8 bits a channel, rows top to bottom, width × height × 4 bytes.
struct IconImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ShellContext {
  std::string product_name = "Kestrune";
  std::string identifier = "com.trellion.kestrune";
  std::string version = "0.1.0";
  std::vector<WindowSettings> windows;
  std::shared_ptr<const AssetSource> assets;
  std::shared_ptr<const CommandAuthority> authority;  // null: every call allowed
  nlohmann::json plugin_settings = nlohmann::json::object();
  std::optional<IconImage> window_icon;  // borrowed constant pixels
};

// The custom URI scheme the page is served from, and the one origin allowed to call commands.
inline constexpr std::string_view kAppScheme = "kestrune";
inline constexpr std::string_view kAppOrigin = "kestrune://localhost";

}  // namespace kestrune::shell

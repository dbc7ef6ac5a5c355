/*
 * Declares the packaging options for each platform, the plugin settings map and the package
 * identity, together with the constants their builders use. BundleSettings gathers the platform
 * structs by value, so a default-constructed one is already complete and build_bundle_settings()
 * only adds to it. Optional fields keep "not configured" apart from an empty text or list.
 */
#pragma once
// Packaging section, plugin settings and package identity of the built-in configuration.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/semver.h"

namespace kestrune::config {

using FileMap = std::map<std::string, std::string>;  // source path → path in the package

struct WindowsBundle {
  std::optional<std::string> digest_algorithm, certificate_thumbprint, timestamp_url;
  bool tsp = false;
  // How the web-view runtime gets installed: its bootstrapper is downloaded and run silently.
  std::string webview_install_mode = "downloadBootstrapper";
  // Kept apart from the install mode, so changing that text does not change this flag.
  bool webview_install_silent = true;
  bool allow_downgrades = true;
  std::optional<std::string> wix, nsis, sign_command;
};

// An absent dependency list differs from a present but empty one; code that reads these must test
// the optional before using the list.
struct DebianBundle {
  std::optional<std::vector<std::string>> depends, recommends, provides, conflicts, replaces;
  FileMap files;
  std::optional<std::string> desktop_template, section, priority, changelog;
  std::optional<std::string> pre_install_script, post_install_script, pre_remove_script,
      post_remove_script;
};

struct RpmBundle {
  std::string release = "1";
  // RPM compares the epoch before version and release, so a package with epoch 1 counts as newer
  // than any with epoch 0, whatever their versions.
  std::uint32_t epoch = 0;
  std::optional<std::vector<std::string>> depends, recommends, provides, conflicts, obsoletes;
  FileMap files;
  std::optional<std::string> desktop_template;
  std::optional<std::string> pre_install_script, post_install_script, pre_remove_script,
      post_remove_script;
  std::optional<std::string> compression;
};

struct AppImageBundle {
  FileMap files;
  bool bundle_media_framework = false;
};

struct LinuxBundle {
  DebianBundle deb;
  RpmBundle rpm;
  AppImageBundle appimage;
};

struct DmgSettings {
  std::optional<std::string> background;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> window_position;
  // The defaults place both icons symmetrically: the application sits 180 from the left edge, the
  // folder 660 - 480 = 180 from the right, and both at height 170.
  std::pair<std::uint32_t, std::uint32_t> window_size{660, 400};
  std::pair<std::uint32_t, std::uint32_t> app_position{180, 170};
  std::pair<std::uint32_t, std::uint32_t> application_folder_position{480, 170};
};

struct MacOsBundle {
  std::optional<std::vector<std::string>> frameworks;
  FileMap files;
  std::optional<std::string> bundle_version, bundle_name;
  // Held as text because a version is not a decimal number: 10.9 is older than 10.13.
  std::string minimum_system_version = "10.13";
  std::optional<std::string> exception_domain, signing_identity, provider_short_name,
      entitlements, info_plist;
  bool hardened_runtime = true;
  DmgSettings dmg;
};

struct IosBundle {
  std::string minimum_system_version = "14.0";
  std::optional<std::string> bundle_version, development_team, frameworks;
};

struct AndroidBundle {
  // An Android API level, not an Android version; level 24 is Android 7.0.
  std::uint32_t min_sdk_version = 24;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
};

// All formats, one format, or a list of formats.
struct AllFormats {};
using PackageFormats = std::variant<AllFormats, std::string, std::vector<std::string>>;

struct BundleSettings {
  bool active = true;
  PackageFormats targets = AllFormats{};
  std::variant<bool, std::string> create_updater_artifacts = false;  // text: the older format
  std::optional<std::string> publisher, homepage, copyright, license, license_file, category,
      short_description, long_description;
  std::vector<std::string> icons;
  // Either a plain list of sources, or a map that also names each one's path in the package.
  std::optional<std::variant<std::vector<std::string>, FileMap>> resources;
  std::optional<std::vector<nlohmann::json>> file_associations;
  std::optional<std::vector<std::string>> external_bin;
  bool use_local_tools_dir = false;
  WindowsBundle windows;
  LinuxBundle linux;
  MacOsBundle macos;
  IosBundle ios;
  AndroidBundle android;
};

// Plugin name → its settings. Only "deep-link" and "updater" have any.
using PluginSettings = std::unordered_map<std::string, nlohmann::json>;

// Only the name and version are owned. The views must point at text that outlives the object, such
// as string literals.
struct PackageIdentity {
  std::string name;
  base::SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view module_name;
};

// The update feed and the key that signs updates.
inline constexpr std::string_view kProductDomain = "kestrune.trellion.ai";
// GitHub resolves "latest/download" to the newest release, so this address stays the same from one
// release to the next.
inline constexpr std::string_view kReleaseEndpoint =
    "https://github.com/trellion-ai/kestrune-releases/releases/latest/download/latest.json";
// Spells out the host again instead of using kProductDomain, so a change of domain touches both
// constants.
inline constexpr std::string_view kSiteEndpoint = "https://kestrune.trellion.ai/update/latest.json";
// Base64 of a minisign public-key file (its comment line and its key line).
extern const char* const kUpdaterPublicKey;

// The bare scheme name, without "://", as it goes into the deep-link "schemes" list.
inline constexpr std::string_view kDeepLinkScheme = "kestruneapp";

BundleSettings build_bundle_settings();
// Returns a fresh map on each call, so a caller may change its copy without affecting others.
PluginSettings build_plugin_settings();
PackageIdentity build_package_identity();

}  // namespace kestrune::config

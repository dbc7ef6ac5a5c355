#pragma once
// The permission catalogue of the shell's services and plugins, built from constants.

#include "config/permissions.h"

namespace kestrune::config {

// All 18 manifests: "core" and the nine core services, then the eight plugins.
ManifestMap build_manifest_map();

// The builders, in the order build_manifest_map() calls them.
void add_core_manifests(ManifestMap& map);         // core, app, event, image, menu
void add_service_manifests(ManifestMap& map);      // path, resources, tray, webview
void add_window_manifest(ManifestMap& map);        // window
void add_plugin_manifests(ManifestMap& map);       // deep-link ... visionml

// The command of the application service that reports the shell's own version.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

}  // namespace kestrune::config

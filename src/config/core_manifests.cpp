// The umbrella "core" manifest and the application, event, image and menu services.

#include "config/manifests.h"

namespace kestrune::config {

// Each insert_or_assign replaces what its key already holds, so running this twice on a map leaves
// the same entries as running it once.
void add_core_manifests(ManifestMap& map) {
  ServiceManifest core;
  // Carries no commands of its own and only refers to the default groups of nine services by full
  // name. Of those, this function adds app, event, image and menu; a service renamed here must be
  // renamed in this list too.
  core.default_group = PermissionGroup{
      "default",
      "",
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
       "core:tray:default"}};
  map.insert_or_assign("core", std::move(core));

  // The default set is narrower than the command list. Reading the name or version is in it, while
  // app_hide, set_app_theme and remove_data_store, among others, are left out and need a grant of
  // their own.
  map.insert_or_assign(
      "core:app",
      standard_manifest(
          {"app_hide", "app_show", "bundle_type", "default_window_icon",
           "fetch_data_store_identifiers", "identifier", "name", "register_listener",
           "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
           kShellVersionCommand, "version"},
          std::vector<std::string_view>{"allow-version", "allow-name", "allow-shell-version",
                                        "allow-identifier", "allow-bundle-type",
                                        "allow-register-listener", "allow-remove-listener"}));

  // All four commands are in the default set. Permission names are "allow-" plus the command with
  // hyphens for underscores: emit_to becomes allow-emit-to.
  map.insert_or_assign(
      "core:event",
      standard_manifest({"emit", "emit_to", "listen", "unlisten"},
                        std::vector<std::string_view>{"allow-listen", "allow-unlisten",
                                                      "allow-emit", "allow-emit-to"}));

  map.insert_or_assign(
      "core:image",
      standard_manifest({"from_bytes", "from_path", "new", "rgba", "size"},
                        std::vector<std::string_view>{"allow-new", "allow-from-bytes",
                                                      "allow-from-path", "allow-rgba",
                                                      "allow-size"}));

  // Every command here is also in the default set, though in a different order. A new command must
  // be added to both lists to be allowed by default.
  map.insert_or_assign(
      "core:menu",
      standard_manifest(
          {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
           "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
           "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
           "set_checked", "set_enabled", "set_icon", "set_text", "text"},
          std::vector<std::string_view>{
              "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
              "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
              "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
              "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
              "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
              "allow-is-checked", "allow-set-checked", "allow-set-icon"}));
}

// Starts from an empty map on each call. The fill functions share it, so if two used the same key
// with insert_or_assign, the later one would win.
ManifestMap build_manifest_map() {
  ManifestMap map;
  add_core_manifests(map);
  add_service_manifests(map);
  add_window_manifest(map);
  add_plugin_manifests(map);
  return map;
}

}  // namespace kestrune::config

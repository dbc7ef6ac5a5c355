// The path, resources, tray and webview services.

#include "config/manifests.h"

namespace kestrune::config {

void add_service_manifests(ManifestMap& map) {
  map.insert_or_assign(
      "core:path",
      standard_manifest({"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                         "resolve", "resolve_directory"},
                        std::vector<std::string_view>{
                            "allow-resolve-directory", "allow-resolve", "allow-normalize",
                            "allow-join", "allow-dirname", "allow-extname", "allow-basename",
                            "allow-is-absolute"}));

  map.insert_or_assign("core:resources",
                       standard_manifest({"close"}, std::vector<std::string_view>{"allow-close"}));

  map.insert_or_assign(
      "core:tray",
      standard_manifest({"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                         "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                         "set_title", "set_tooltip", "set_visible"},
                        std::vector<std::string_view>{
                            "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon",
                            "allow-set-menu", "allow-set-tooltip", "allow-set-title",
                            "allow-set-visible", "allow-set-temp-dir-path",
                            "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"}));

  map.insert_or_assign(
      "core:webview",
      standard_manifest(
          {"clear_all_browsing_data", "create_webview", "create_webview_window",
           "get_all_webviews", "internal_toggle_devtools", "print", "reparent",
           "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
           "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
           "webview_hide", "webview_position", "webview_show", "webview_size"},
          std::vector<std::string_view>{"allow-get-all-webviews", "allow-webview-position",
                                        "allow-webview-size", "allow-internal-toggle-devtools"}));
}

}  // namespace kestrune::config

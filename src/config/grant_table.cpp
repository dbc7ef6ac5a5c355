#include "config/grant_table.h"

#include <stdexcept>
#include <string_view>

#include "config/url_scope.h"
#include "config/unwrap.h"

namespace kestrune::config {
namespace {

// Each granted key with the number of its (equal) entries; some permissions name the same
// command more than once.
struct GrantedKey {
  std::string_view key;
  int entries = 1;
};

constexpr GrantedKey kGrantedKeys[] = {
    {"plugin:app|bundle_type"},
    {"plugin:app|identifier"},
    {"plugin:app|name"},
    {"plugin:app|register_listener"},
    {"plugin:app|remove_listener"},
    {"plugin:app|shell_version"},
    {"plugin:app|version"},
    {"plugin:dialog|ask"},
    {"plugin:dialog|confirm"},
    {"plugin:dialog|message"},
    {"plugin:dialog|open", 2},
    {"plugin:dialog|save", 2},
    {"plugin:event|emit", 3},
    {"plugin:event|emit_to", 2},
    {"plugin:event|listen", 3},
    {"plugin:event|unlisten", 2},
    {"plugin:image|from_bytes"},
    {"plugin:image|from_path"},
    {"plugin:image|new"},
    {"plugin:image|rgba"},
    {"plugin:image|size"},
    {"plugin:menu|append"},
    {"plugin:menu|create_default"},
    {"plugin:menu|get"},
    {"plugin:menu|insert"},
    {"plugin:menu|is_checked"},
    {"plugin:menu|is_enabled"},
    {"plugin:menu|items"},
    {"plugin:menu|new"},
    {"plugin:menu|popup"},
    {"plugin:menu|prepend"},
    {"plugin:menu|remove"},
    {"plugin:menu|remove_at"},
    {"plugin:menu|set_accelerator"},
    {"plugin:menu|set_as_app_menu"},
    {"plugin:menu|set_as_help_menu_for_nsapp"},
    {"plugin:menu|set_as_window_menu"},
    {"plugin:menu|set_as_windows_menu_for_nsapp"},
    {"plugin:menu|set_checked"},
    {"plugin:menu|set_enabled"},
    {"plugin:menu|set_icon"},
    {"plugin:menu|set_text"},
    {"plugin:menu|text"},
    {"plugin:opener|open_url"},
    {"plugin:opener|reveal_item_in_dir"},
    {"plugin:os|arch"},
    {"plugin:os|exe_extension"},
    {"plugin:os|family"},
    {"plugin:os|locale"},
    {"plugin:os|os_type"},
    {"plugin:os|platform"},
    {"plugin:os|version"},
    {"plugin:path|basename"},
    {"plugin:path|dirname"},
    {"plugin:path|extname"},
    {"plugin:path|is_absolute"},
    {"plugin:path|join"},
    {"plugin:path|normalize"},
    {"plugin:path|resolve"},
    {"plugin:path|resolve_directory"},
    {"plugin:process|exit"},
    {"plugin:process|restart"},
    {"plugin:resources|close"},
    {"plugin:store|clear"},
    {"plugin:store|delete"},
    {"plugin:store|entries"},
    {"plugin:store|get"},
    {"plugin:store|get_store"},
    {"plugin:store|has"},
    {"plugin:store|keys"},
    {"plugin:store|length"},
    {"plugin:store|load"},
    {"plugin:store|reload"},
    {"plugin:store|reset"},
    {"plugin:store|save"},
    {"plugin:store|set"},
    {"plugin:store|values"},
    {"plugin:tray|get_by_id"},
    {"plugin:tray|new"},
    {"plugin:tray|remove_by_id"},
    {"plugin:tray|set_icon"},
    {"plugin:tray|set_icon_as_template"},
    {"plugin:tray|set_menu"},
    {"plugin:tray|set_show_menu_on_left_click"},
    {"plugin:tray|set_temp_dir_path"},
    {"plugin:tray|set_title"},
    {"plugin:tray|set_tooltip"},
    {"plugin:tray|set_visible"},
    {"plugin:updater|check"},
    {"plugin:updater|download"},
    {"plugin:updater|download_and_install"},
    {"plugin:updater|install"},
    {"plugin:visionml|removeBg"},
    {"plugin:webview|get_all_webviews"},
    {"plugin:webview|internal_toggle_devtools"},
    {"plugin:webview|webview_position"},
    {"plugin:webview|webview_size"},
    {"plugin:window|available_monitors"},
    {"plugin:window|current_monitor"},
    {"plugin:window|cursor_position"},
    {"plugin:window|get_all_windows"},
    {"plugin:window|inner_position"},
    {"plugin:window|inner_size"},
    {"plugin:window|internal_toggle_maximize"},
    {"plugin:window|is_always_on_top"},
    {"plugin:window|is_closable"},
    {"plugin:window|is_decorated"},
    {"plugin:window|is_enabled"},
    {"plugin:window|is_focused"},
    {"plugin:window|is_fullscreen"},
    {"plugin:window|is_maximizable"},
    {"plugin:window|is_maximized"},
    {"plugin:window|is_minimizable"},
    {"plugin:window|is_minimized"},
    {"plugin:window|is_resizable"},
    {"plugin:window|is_visible"},
    {"plugin:window|monitor_from_point"},
    {"plugin:window|outer_position"},
    {"plugin:window|outer_size"},
    {"plugin:window|primary_monitor"},
    {"plugin:window|scale_factor"},
    {"plugin:window|theme"},
    {"plugin:window|title"},
};

// Every entry: the application's own pages, in the window "main".
CommandGrant main_window_grant() {
  CommandGrant grant;
  grant.context = ExecutionContext::local();
  grant.windows.push_back(unwrap(GlobPattern::compile("main")));
  return grant;
}

}  // namespace

GrantTable build_grant_table() {
  GrantTable table;
  for (const auto& granted : kGrantedKeys) {
    std::vector<CommandGrant> entries;
    entries.reserve(granted.entries);
    for (int i = 0; i < granted.entries; ++i) entries.push_back(main_window_grant());
    table.allowed_commands.insert_or_assign(std::string(granted.key), std::move(entries));
  }
  table.global_scopes.insert_or_assign("opener", ScopeValues{default_url_scope(), {}});
  table.application_commands_included = false;
  return table;
}

}  // namespace kestrune::config

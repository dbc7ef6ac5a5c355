// The window service: an allow and a deny rule for each of its 76 commands; its default group
// holds the queries and the internal maximise toggle.

#include "config/manifests.h"

namespace kestrune::config {

void add_window_manifest(ManifestMap& map) {
  map.insert_or_assign(
      "core:window",
      standard_manifest(
          {// queries of a window's state
           "get_all_windows", "title", "theme", "scale_factor", "inner_position",
           "outer_position", "inner_size", "outer_size", "is_fullscreen", "is_minimized",
           "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
           "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top",
           // monitors and cursor
           "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
           "cursor_position",
           "internal_toggle_maximize",
           // creation and destruction
           "create", "close", "destroy",
           // showing, focus and attention
           "show", "hide", "set_focus", "set_focusable", "set_enabled",
           "set_visible_on_all_workspaces", "set_skip_taskbar", "request_user_attention",
           // maximise, minimise and full screen
           "maximize", "unmaximize", "toggle_maximize", "minimize", "unminimize", "set_fullscreen",
           "set_simple_fullscreen",
           // position and size
           "center", "set_position", "set_size", "set_min_size", "set_max_size",
           "set_size_constraints",
           // behaviour switches
           "set_resizable", "set_maximizable", "set_minimizable", "set_closable",
           "set_decorations", "set_shadow", "set_always_on_top", "set_always_on_bottom",
           "set_content_protected", "set_ignore_cursor_events",
           // appearance and taskbar indicators
           "set_title", "set_icon", "set_theme", "set_background_color", "set_effects",
           "set_title_bar_style", "set_progress_bar", "set_badge_count", "set_badge_label",
           "set_overlay_icon",
           // cursor control
           "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
           // dragging
           "start_dragging", "start_resize_dragging"},
          std::vector<std::string_view>{
              "allow-get-all-windows", "allow-scale-factor", "allow-inner-position",
              "allow-outer-position", "allow-inner-size", "allow-outer-size",
              "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
              "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
              "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable",
              "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor",
              "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
              "allow-cursor-position", "allow-theme", "allow-is-always-on-top",
              "allow-internal-toggle-maximize"}));
}

}  // namespace kestrune::config

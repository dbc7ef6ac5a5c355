/*
 * Finds the work area of the monitor a window is about to open on and cuts a wanted size down to a
 * given area; with no monitor found, the {0, 0} it yields leaves the wanted size uncut.
 */
#include "shell/gtk/window_size.h"

#include <gdk/gdk.h>

#include <algorithm>

namespace kestrune::shell::gtk {

// Each side is cut on its own, so proportions may change: 1280x900 in 1366x728 gives 1280x728.
WindowSize fit_to_work_area(WindowSize wanted, WindowSize work_area) {
  if (work_area.width > 0) wanted.width = std::min(wanted.width, work_area.width);
  if (work_area.height > 0) wanted.height = std::min(wanted.height, work_area.height);
  return wanted;
}

WindowSize opening_work_area(GdkDisplay* display) {
  if (!display) display = gdk_display_get_default();
  if (!display) return {};
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

}  // namespace kestrune::shell::gtk

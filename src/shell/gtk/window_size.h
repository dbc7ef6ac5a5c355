#pragma once
// The size a window opens at: its configured size where the screen holds it, else as much of the
// work area (the monitor less its panels) as it can have, so that no edge opens past the screen.

typedef struct _GdkDisplay GdkDisplay;

namespace kestrune::shell::gtk {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// `wanted` with each side cut to the work area's; a side the work area does not know (0 or less)
// is left as wanted.
WindowSize fit_to_work_area(WindowSize wanted, WindowSize work_area);

// The work area of the monitor a new window opens on: the one under the pointer, else the primary
// one, else the first; {0, 0} when the display names none.
WindowSize opening_work_area(GdkDisplay* display);

}  // namespace kestrune::shell::gtk

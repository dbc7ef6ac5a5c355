#pragma once
// Whether the display can give the web view hardware GL. WebKit's compositor on a software GL
// driver (Mesa's llvmpipe or softpipe, as under Xvfb or on a machine without a GPU device) has
// been seen to end the web process after long use, so there the view composites without GL.

#include <optional>
#include <string>

typedef struct _GdkDisplay GdkDisplay;

namespace kestrune::shell::gtk {

// What the display and the environment say about GL; each read apart so the decision is testable.
struct DisplayFacts {
  // A /dev/dri/renderD* node this process may open.
  bool render_node = false;
  // The X server offers direct rendering through DRI2 or DRI3; nullopt: not an X display.
  std::optional<bool> x11_direct_rendering;
  // The X server has NVIDIA's own GLX, which renders on the GPU without DRI or a render node.
  bool nvidia_glx = false;
  std::optional<std::string> libgl_always_software;  // LIBGL_ALWAYS_SOFTWARE
  std::optional<std::string> gallium_driver;         // GALLIUM_DRIVER
};

// Why GL would be software here, in words for the log; nullopt: hardware GL is to be expected.
std::optional<std::string> software_gl_reason(const DisplayFacts& facts);

// The facts of `display` (the default display when null) and of this process's environment.
DisplayFacts read_display_facts(GdkDisplay* display);

}  // namespace kestrune::shell::gtk

/*
 * Gathers what the environment, /dev/dri and the X server say about GL, then judges those facts
 * without asking the system again. read_display_facts fills the struct, and software_gl_reason
 * runs through it in a fixed order, where the first test that matches decides.
 */
#include "shell/gtk/render_check.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kestrune::shell::gtk {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Mesa reads "0" and "false" as unset.
bool truthy(const std::optional<std::string>& value) {
  return value && !value->empty() && *value != "0" && *value != "false";
}

bool usable_render_node() {
  std::error_code error;
  // Given an error code, opening a missing folder does not throw: the loop has no entries and the
  // answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

#ifdef GDK_WINDOWING_X11
bool has_extension(Display* display, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error);
}
#endif

}  // namespace

std::optional<std::string> software_gl_reason(const DisplayFacts& facts) {
  if (truthy(facts.libgl_always_software)) return "LIBGL_ALWAYS_SOFTWARE is set";
  if (facts.gallium_driver && (*facts.gallium_driver == "llvmpipe" || *facts.gallium_driver == "softpipe"))
    return "GALLIUM_DRIVER is " + *facts.gallium_driver;
  // The order matters: the environment overrides above win even with NVIDIA's GLX, while the DRI
  // and render node tests below must not be reached with it.
  if (facts.nvidia_glx) return std::nullopt;
  // Only a definite false ends here; nullopt falls through to the render node test.
  if (facts.x11_direct_rendering && !*facts.x11_direct_rendering)
    return "the X server offers no direct rendering (as Xvfb)";
  if (!facts.render_node) return "no GPU device that this user may open (/dev/dri)";
  return std::nullopt;
}

DisplayFacts read_display_facts(GdkDisplay* display) {
  DisplayFacts facts;
  facts.render_node = usable_render_node();
  facts.libgl_always_software = variable("LIBGL_ALWAYS_SOFTWARE");
  facts.gallium_driver = variable("GALLIUM_DRIVER");
  if (!display) display = gdk_display_get_default();
#ifdef GDK_WINDOWING_X11
  // Without a display, or with one that is not X, x11_direct_rendering stays nullopt and
  // nvidia_glx false.
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    facts.x11_direct_rendering = has_extension(x, "DRI3") || has_extension(x, "DRI2");
    facts.nvidia_glx = has_extension(x, "NV-GLX");
  }
#endif
  return facts;
}

}  // namespace kestrune::shell::gtk

/*
 * Display facts go through software_gl_reason, which gives a reason when OpenGL would be drawn in
 * software and nothing when the hardware does it. Many rows take the machine with a GPU and change
 * a single fact, so a failing row points at the fact that was misread.
 */
#include "shell/gtk/render_check.h"

#include <gtest/gtest.h>

namespace kestrune::shell::gtk {
namespace {

TEST(RenderCheck, SoftwareGlIsFoundFromTheEnvironmentTheXServerAndTheDevices) {
  DisplayFacts gpu;  // an X server with DRI3 and a render node
  gpu.render_node = true;
  gpu.x11_direct_rendering = true;
  // x11_direct_rendering keeps its default here, and that must not count as false: the Xvfb row
  // differs from this one only in its false, and is software.
  DisplayFacts wayland_gpu;
  wayland_gpu.render_node = true;

  struct Case {
    const char* name;
    DisplayFacts facts;
    bool software;
  };
  // The facts are taken by value, so a change stays in its own row and gpu remains the unchanged
  // starting point.
  auto with = [](DisplayFacts facts, auto change) {
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"X with DRI and a GPU", gpu, false},
      {"Wayland with a GPU", wayland_gpu, false},
      {"Xvfb: no DRI extension", with(gpu, [](auto& f) { f.x11_direct_rendering = false; }), true},
      {"no render node", with(gpu, [](auto& f) { f.render_node = false; }), true},
      {"Wayland without a render node", DisplayFacts{}, true},
      {"NVIDIA's GLX without DRI or render node",
       with(DisplayFacts{}, [](auto& f) {
         f.x11_direct_rendering = false;
         f.nvidia_glx = true;
       }),
       false},
      {"LIBGL_ALWAYS_SOFTWARE=1", with(gpu, [](auto& f) { f.libgl_always_software = "1"; }), true},
      {"LIBGL_ALWAYS_SOFTWARE=0", with(gpu, [](auto& f) { f.libgl_always_software = "0"; }), false},
      {"LIBGL_ALWAYS_SOFTWARE empty", with(gpu, [](auto& f) { f.libgl_always_software = ""; }), false},
      {"GALLIUM_DRIVER=llvmpipe", with(gpu, [](auto& f) { f.gallium_driver = "llvmpipe"; }), true},
      {"GALLIUM_DRIVER=softpipe", with(gpu, [](auto& f) { f.gallium_driver = "softpipe"; }), true},
      {"GALLIUM_DRIVER=radeonsi", with(gpu, [](auto& f) { f.gallium_driver = "radeonsi"; }), false},
  };
  for (const auto& c : cases) {
    const auto reason = software_gl_reason(c.facts);
    EXPECT_EQ(reason.has_value(), c.software) << c.name << ": " << reason.value_or("hardware");
    if (reason) { EXPECT_FALSE(reason->empty()) << c.name; }
  }
}

}  // namespace
}  // namespace kestrune::shell::gtk

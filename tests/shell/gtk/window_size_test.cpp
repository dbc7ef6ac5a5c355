// The size the main window opens at: its own where the screen holds it, cut to the work area
// where the screen is smaller.

#include <gtest/gtest.h>

#include "shell/gtk/window_size.h"

namespace kestrune::shell::gtk {
namespace {

TEST(WindowSize, TheConfiguredSizeIsCutToTheWorkAreaOnly) {
  struct Case {
    WindowSize wanted, work_area, opens;
  } const cases[] = {
      {{1400, 900}, {1920, 1052}, {1400, 900}},  // fits
      {{1400, 900}, {1400, 900}, {1400, 900}},   // fits exactly
      {{1400, 900}, {1280, 773}, {1280, 773}},   // a 1280x800 screen less its panel
      {{1400, 900}, {1600, 760}, {1400, 760}},   // only the height is cut
      {{1400, 900}, {1366, 1000}, {1366, 900}},  // only the width is cut
      {{1400, 900}, {0, 0}, {1400, 900}},        // no monitor known
      {{800, 600}, {1280, 773}, {800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.work_area.width) + "x" + std::to_string(c.work_area.height));
    const WindowSize opens = fit_to_work_area(c.wanted, c.work_area);
    EXPECT_EQ(opens.width, c.opens.width);
    EXPECT_EQ(opens.height, c.opens.height);
  }
}

}  // namespace
}  // namespace kestrune::shell::gtk

#include "shell/gtk/accelerator.h"

#include <gtest/gtest.h>

#include "shell/gtk/menu_widgets.h"

namespace kestrune::shell::gtk {
namespace {

TEST(Accelerator, TranslatesTheApplicationSyntaxToGtk) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"CmdOrCtrl+N", "<Control>n"},
      {"CmdOrCtrl+Shift+N", "<Control><Shift>n"},
      {"CmdOrCtrl+,", "<Control>comma"},
      {"CmdOrCtrl+1", "<Control>1"},
      {"commandorcontrol+alt+Delete", "<Control><Alt>Delete"},
      {"Shift+F12", "<Shift>F12"},
      {"CmdOrCtrl++", "<Control>plus"},
      {"Super+Space", "<Super>space"},
      {"Ctrl+CmdOrCtrl+PageDown", "<Control>Page_Down"},
      {"Escape", "Escape"},
  };
  for (const auto& [input, expected] : cases) {
    auto result = to_gtk_accelerator(input);
    ASSERT_TRUE(result) << input << ": " << result.error();
    EXPECT_EQ(*result, expected) << input;
  }
}

TEST(Accelerator, RefusesWhatItCannotShowAndNamesIt) {
  for (std::string_view input : {"", "CmdOrCtrl+", "Hyper+N", "CmdOrCtrl+NN", "F25", "Shift",
                                 "Ctrl++Shift"}) {
    auto result = to_gtk_accelerator(input);
    ASSERT_FALSE(result) << input << " gave " << *result;
    EXPECT_NE(result.error().find("`" + std::string(input) + "`"), std::string::npos)
        << result.error();
  }
}

// GTK must know every key name the translation produces, or the item silently loses its key.
TEST(Accelerator, EveryKeyTheSyntaxNamesIsOneGtkKnows) {
  std::vector<std::string> keys = {",", ".", "/", ";", "'", "[", "]", "\\", "-", "=", "`", "+",
                                   "Enter", "Return", "Esc", "Escape", "Tab", "Space",
                                   "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
                                   "PageDown", "Up", "Down", "Left", "Right", "Plus", "Minus"};
  for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
  for (int f = 1; f <= 24; ++f) keys.push_back("F" + std::to_string(f));

  Submenu submenu{"Keys", true, {}};
  for (const auto& key : keys) {
    submenu.items.push_back(MenuItem::plain("key " + key, key, "CmdOrCtrl+Shift+" + key));
  }
  auto checked = check_menu(MenuBar{{submenu}});
  EXPECT_TRUE(checked) << checked.error();
}

TEST(Accelerator, AMenuWithAnUnknownKeyIsRefusedNamingTheItem) {
  MenuBar menu{{Submenu{"File", true,
                        {MenuItem::plain("fine", "Fine", "CmdOrCtrl+N"),
                         MenuItem::plain("broken", "Broken", "CmdOrCtrl+Hash")}}}};
  auto checked = check_menu(menu);
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().find("menu item broken"), std::string::npos) << checked.error();
}

}  // namespace
}  // namespace kestrune::shell::gtk

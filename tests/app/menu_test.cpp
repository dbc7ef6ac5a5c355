#include "app/menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/setup.h"
#include "shell/headless_shell.h"

namespace kestrune::app {
namespace {

using shell::MenuItem;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_home_ = std::filesystem::temp_directory_path() /
                 ("kestrune-menu-" + std::to_string(::getpid()));
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    shell::AppBuilder builder;
    builder.on_setup(setup);
    shell_ = std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
  }
  void TearDown() override { std::filesystem::remove_all(data_home_); }

  std::filesystem::path data_home_;
  std::unique_ptr<shell::HeadlessShell> shell_;
};

TEST_F(MenuTest, BarHasSevenMenusWithTheirItems) {
  auto bar = shell_->menu();
  ASSERT_TRUE(bar);
  std::vector<std::string> labels;
  for (const auto& menu : bar->menus) labels.push_back(menu.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"File", "Edit", "Navigate", "Dev Tools", "Media",
                                              "Manage", "Help"}));

  auto count = [](const shell::Submenu& menu, MenuItem::Kind kind) {
    return std::count_if(menu.items.begin(), menu.items.end(),
                         [&](const MenuItem& item) { return item.kind == kind; });
  };
  const auto& file = bar->menus[0];
  EXPECT_EQ(count(file, MenuItem::Kind::Plain), 3);
  EXPECT_EQ(count(file, MenuItem::Kind::Separator), 2);
  EXPECT_EQ(file.items.back().predefined, shell::PredefinedItem::CloseWindow);
  EXPECT_EQ(file.items[3].label, "Settings...");
  EXPECT_EQ(file.items[3].accelerator, "CmdOrCtrl+,");
  const auto& edit = bar->menus[1];
  EXPECT_EQ(count(edit, MenuItem::Kind::Predefined), 6);
  EXPECT_EQ(count(edit, MenuItem::Kind::Separator), 1);
  EXPECT_EQ(bar->menus[2].items[4].label, "Roles & Skills");
  EXPECT_EQ(bar->menus[3].items[4].accelerator, std::nullopt);
}

TEST_F(MenuTest, ItemsEmitTheirEvents) {
  struct Case {
    std::string id, event, payload;
  };
  const Case cases[] = {
      {"nav-chat", "menu-navigate", "\"/\""},
      {"nav-roles", "menu-navigate", "\"/roles-skills\""},
      {"nav-settings", "menu-navigate", "\"/settings\""},
      {"settings", "menu-navigate", "\"/settings\""},
      {"manage-extensions", "menu-navigate", "\"/extensions\""},
      {"new-chat", "menu-action", "\"new-chat\""},
      {"open-docs", "menu-action", "\"open-docs\""},
  };
  for (const auto& c : cases) {
    shell_->clear_events();
    shell_->choose_menu_item(c.id);
    auto events = shell_->events();
    ASSERT_EQ(events.size(), 1u) << c.id;
    EXPECT_EQ(events[0].name, c.event) << c.id;
    EXPECT_EQ(events[0].payload_json, c.payload) << c.id;
  }
}

TEST_F(MenuTest, EveryPlainItemHasAnEffect) {
  const auto bar = shell_->menu();
  for (const auto& menu : bar->menus) {
    for (const auto& item : menu.items) {
      if (item.kind != MenuItem::Kind::Plain) continue;
      shell_->clear_events();
      shell_->choose_menu_item(item.id);
      EXPECT_EQ(shell_->events().size(), 1u) << item.id;
    }
  }
}

TEST_F(MenuTest, NearMissIdentifiersHaveNoEffect) {
  for (std::string id : {"Nav-chat", "nav-chat ", "nav-", "", "undo"}) {
    shell_->clear_events();
    shell_->choose_menu_item(id);
    EXPECT_TRUE(shell_->events().empty()) << id;
  }
}

}  // namespace
}  // namespace kestrune::app

#include "app/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/command_names.h"

namespace kestrune::app {
namespace {

using testing::kAllCommandNames;
using testing::kSyncCommandNames;

bool is_known(std::string_view name) {
  return std::find(kAllCommandNames.begin(), kAllCommandNames.end(), name) !=
         kAllCommandNames.end();
}

bool is_sync(std::string_view name) {
  return std::find(kSyncCommandNames.begin(), kSyncCommandNames.end(), name) !=
         kSyncCommandNames.end();
}

TEST(CommandTable, EveryEntryIsOneOfTheKnownNamesOnceWithItsKind) {
  std::set<std::string_view> seen;
  for (const auto& entry : command_table()) {
    EXPECT_TRUE(is_known(entry.name)) << entry.name;
    EXPECT_TRUE(seen.insert(entry.name).second) << "twice: " << entry.name;
    EXPECT_EQ(entry.kind == Kind::Sync, is_sync(entry.name)) << entry.name;
    ASSERT_NE(entry.command, nullptr) << entry.name;
    EXPECT_NE(entry.command->run, nullptr) << entry.name;
  }
}

TEST(CommandTable, KnownNamesFollowTheNamingRule) {
  for (std::string_view name : kAllCommandNames) {
    EXPECT_GE(name.size(), 7u) << name;
    EXPECT_LE(name.size(), 34u) << name;
    EXPECT_TRUE(std::all_of(name.begin(), name.end(),
                            [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
        << name;
    EXPECT_NE(name.front(), '_');
    EXPECT_NE(name.back(), '_');
    EXPECT_EQ(name.find("__"), std::string_view::npos) << name;
  }
}

TEST(CommandTable, LookupMatchesWholeNamesExactly) {
  for (const auto& entry : command_table()) {
    ASSERT_EQ(find_command(entry.name), &entry);
    const std::string name(entry.name);
    std::string upper = name;
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_EQ(find_command(upper), nullptr);
    EXPECT_EQ(find_command(name + " "), nullptr);
    // A shortened name finds nothing unless it is a command of its own (delete_gallery_items).
    const std::string shorter = name.substr(0, name.size() - 1);
    const CommandEntry* found = find_command(shorter);
    EXPECT_TRUE(found == nullptr || found->name == shorter) << name;
    EXPECT_EQ(find_command("plugin:" + name), nullptr);
  }
  EXPECT_EQ(find_command(""), nullptr);
  EXPECT_EQ(find_command(std::string(35, 'a')), nullptr);
}

}  // namespace
}  // namespace kestrune::app

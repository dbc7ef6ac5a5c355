// The event table holds every event the program sends: a name the sources give an event (a
// PageEvent's, a constant named for an event, or a literal handed to an emit call) is declared.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "app/event_table.h"

namespace kestrune::app {
namespace {

TEST(EventTable, EveryEventTheSourcesNameIsDeclared) {
  std::set<std::string, std::less<>> declared;
  for (const auto& entry : event_table()) declared.emplace(entry.name);
  const std::regex named[] = {
      std::regex(R"re(PageEvent<[^;{]*>\s+k\w+\{"([^"]+)"\})re"),
      std::regex(R"re((?:string_view|const char\*)\s+k\w*Event\s*=\s*"([^"]+)")re"),
      // Event names hold a dash or a colon; a mission's event types ("task_started") do not.
      std::regex(R"re(emit\w*\(\s*"([a-z]+[-:][^"]*)")re"),
  };
  const std::filesystem::path root = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "src";
  std::size_t found = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& pattern : named)
      for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at, ++found)
        EXPECT_TRUE(declared.contains((*at)[1].str()))
            << (*at)[1] << " (" << std::filesystem::relative(entry.path(), root).string() << ") is not in the event table";
  }
  EXPECT_GT(found, declared.size() / 2) << "the patterns no longer find the sources' events";
}

}  // namespace
}  // namespace kestrune::app

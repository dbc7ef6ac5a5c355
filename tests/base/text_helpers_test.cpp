/*
 * Checks small text helpers against tables of inputs and expected results: splitting and
 * decorating lines, picking folders out of a search path, and pulling strings out of JSON arrays.
 * The tests share no state, and most loop over their rows with non-fatal expectations, so one bad
 * row does not hide the next. Several expected results are views, which stay valid because the
 * text or JSON they point into outlives the comparison.
 */
#include <gtest/gtest.h>

#include "base/formatting.h"
#include "base/json_lists.h"
#include "base/path_entries.h"
#include "base/text_lines.h"

namespace kestrune::base {
namespace {

using Texts = std::vector<std::string>;

// Both splitters run over the same rows and part ways only at an unfinished last line: "a\nb\r"
// gives "b\r" from one and "b" from the other. A "\r" directly before "\n" belongs to the break,
// so "a\r\r\nb" loses one of its two.
TEST(SplitLines, BreaksAtLineFeedsAndCarriageReturnLineFeeds) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    Lines lines;
    Lines trimmed;  // split_lines_trim_cr: where it differs, the last line's "\r" goes too
  };
  const Case cases[] = {
      {"", {}, {}},
      {"one", {"one"}, {"one"}},
      {"one\ntwo\n", {"one", "two"}, {"one", "two"}},  // a final break adds no line
      {"one\r\ntwo\r\n\r\n", {"one", "two", ""}, {"one", "two", ""}},
      {"\n\n", {"", ""}, {"", ""}},
      {"a\rb\r", {"a\rb\r"}, {"a\rb"}},  // a lone carriage return is text
      {"a\r\r\nb", {"a\r", "b"}, {"a\r", "b"}},
      {"a\nb\r", {"a", "b\r"}, {"a", "b"}},
      {"\r", {"\r"}, {""}},
  };
  for (const auto& c : cases) {
    // PrintToString writes control characters as escapes, so a failing row with "\r" or "\n" stays
    // readable in the output.
    EXPECT_EQ(split_lines(c.text), c.lines) << ::testing::PrintToString(c.text);
    EXPECT_EQ(split_lines_trim_cr(c.text), c.trimmed) << ::testing::PrintToString(c.text);
  }
}

// The printed number is first_index plus the position plus one: index 8 with width 2 gives " 9"
// and then "10". The width is a minimum, so 0 simply means no padding.
TEST(NumberLines, PadsNumbersToTheWidth) {
  struct Case {
    std::vector<std::string_view> lines;
    std::size_t first_index;
    std::size_t width;
    Texts expected;
  };
  const Case cases[] = {
      {{"a", "b"}, 8, 2, {" 9 | a", "10 | b"}},
      {{""}, 0, 3, {"  1 | "}},
      {{"x"}, 9, 1, {"10 | x"}},                    // wider than the width: written in full
      {{"  indented | kept"}, 0, 0, {"1 |   indented | kept"}},
      {{}, 5, 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_lines(std::span<const std::string_view>(c.lines), c.first_index, c.width), c.expected);
  }
  // Owned strings must give the same text as the views in the first row of the table.
  const Texts owned = {"a", "b"};
  EXPECT_EQ(number_lines(std::span<const std::string>(owned), 8, 2), (Texts{" 9 | a", "10 | b"}));
}

TEST(BulletLines, IndentsEachItem) {
  EXPECT_EQ(bullet_lines(Texts{}), Texts{});
  EXPECT_EQ(bullet_lines(Texts{"", "one", " two "}), (Texts{"  - ", "  - one", "  -  two "}));
}

// The path is cut at each ":" and empty pieces are dropped. A drive letter is cut off as well, so
// "C:\Windows\system32" becomes "C" and "\Windows\system32", neither of which starts with a system
// folder's prefix, and both are kept.
TEST(PathEntries, KeepsOnlyNotableFolders) {
  struct Case {
    std::string path;
    Texts notable;
  };
  const Case cases[] = {
      {"/usr/local/bin:/usr/bin::/opt/tools/bin", {"/usr/local/bin", "/opt/tools/bin"}},
      {"/home/u/bin::/usr/bin:/opt/tool/bin:", {"/home/u/bin", "/opt/tool/bin"}},
      {"", {}},
      {":::", {}},
      {"/bin:/sbin:/usr/sbin:/binaries:/usr/bin/extra:/sbinx", {}},  // prefixes only
      {"/opt/bin:/opt/bin", {"/opt/bin", "/opt/bin"}},                // duplicates stay
      {"C:\\Windows\\system32:C:\\Windows\\System32:C:\\WINDOWS\\system32", {"C", "\\Windows\\system32", "C",
                                                                              "\\Windows\\System32", "C",
                                                                              "\\WINDOWS\\system32"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(notable_path_entries(c.path), c.notable);
  }
}

// Here an entry arrives whole, so the drive letter stays on and the Windows prefixes can match.
// "/binaries" is refused because it begins with "/bin"; "/USR/BIN" and "C:\WINDOWS\system32" pass
// because their case differs.
TEST(PathEntries, SystemFolderTestComparesExactCasePrefixes) {
  struct Case {
    std::string entry;
    bool notable;
  };
  const Case cases[] = {
      {"", false},
      {"/usr/bin", false},
      {"/usr/sbin/x", false},
      {"/binaries", false},
      {"C:\\Windows\\system32", false},
      {"C:\\Windows\\System32\\x", false},
      {"C:\\WINDOWS\\system32", true},
      {"/usr/local/bin", true},
      {"/opt/bin", true},
      {"bin", true},
      {"/USR/BIN", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(is_notable_path_entry(c.entry), c.notable);
  }
}

// Elements of another type are skipped without an error and the rest keep their order. An object
// counts for the ids only if its "id" is a string, so {"k": "v"} adds nothing.
TEST(JsonLists, KeepStringsAndStringIdsInOrder) {
  const auto mixed = nlohmann::json::parse(R"(["a", 1, null, "b", ["c"], {"k": "v"}, true, 2.5])");
  const auto& items = mixed.get_ref<const nlohmann::json::array_t&>();
  EXPECT_EQ(json_string_list(items), (Texts{"a", "b"}));
  EXPECT_EQ(json_str_slices(items), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(json_object_ids(items), Texts{});

  const auto empties = nlohmann::json::parse(R"(["", ""])");
  EXPECT_EQ(json_string_list(empties.get_ref<const nlohmann::json::array_t&>()), (Texts{"", ""}));

  // The number 7, the null and the bare string "id" add nothing, while the repeated "x" comes out
  // twice.
  const auto objects = nlohmann::json::parse(
      R"([{"id": "x"}, {"id": 7}, {"name": "n"}, "id", {"id": "z", "other": 1}, {"id": null}, {"id": "x"}])");
  EXPECT_EQ(json_object_ids(objects.get_ref<const nlohmann::json::array_t&>()), (Texts{"x", "z", "x"}));

  const nlohmann::json::array_t none;
  EXPECT_TRUE(json_string_list(none).empty());
  EXPECT_TRUE(json_str_slices(none).empty());
  EXPECT_TRUE(json_object_ids(none).empty());
}

TEST(JsonLists, SlicesViewTheArraysOwnText) {
  const auto array = nlohmann::json::parse(R"([" spaced ", "\u00e9"])");
  const auto& items = array.get_ref<const nlohmann::json::array_t&>();
  const auto slices = json_str_slices(items);
  ASSERT_EQ(slices.size(), 2u);
  // Equal data pointers prove that the slice views the array's own string; comparing text alone
  // would also pass for a copy. The array must therefore outlive its slices.
  EXPECT_EQ(slices[0].data(), items[0].get_ref<const std::string&>().data());
  EXPECT_EQ(slices[0], " spaced ");
  EXPECT_EQ(slices[1], "\xC3\xA9");
}

}  // namespace
}  // namespace kestrune::base

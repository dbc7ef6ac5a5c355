// The store file: its exact layout, what loads and what does not, ids and creation times.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <regex>

#include "commands/user_templates/template_store.h"

#include "support/temp_folder.h"

namespace kestrune::commands::user_templates {
namespace {

// Reads in binary mode, so the layout test compares the very bytes on disk with no newline
// translation. A file that cannot be opened gives an empty string, which then fails the
// comparison.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fills the text members and leaves `tags`, `example_prompt`, `example_image_path` and `version`
// at their defaults, which the layout test expects to be written as `[]`, `null`, `null` and 1.
// The fixed id and creation time keep the expected text constant.
UserTemplate sample() {
  UserTemplate t;
  t.id = "usr_000000ff";
  t.name = "Mood board";
  t.description = "Soft colours";
  t.category = "user";
  t.prefix = "Oil painting of";
  t.suffix = "warm light";
  t.author = "ada";
  t.created_at = "2025-03-01T10:00:00Z";
  return t;
}

TEST(TemplateStoreFile, SavesTheIndentedLayoutMembersInOrder) {
  testing::TempFolder folder;
  const auto path = folder.path() / "user_templates.json";
  UserTemplateStore store;
  // The untouched store pins the defaults, version 1 and an empty list on one line, and that no
  // newline follows the closing brace.
  ASSERT_TRUE(save(path, store));
  EXPECT_EQ(read_text(path), "{\n  \"version\": 1,\n  \"templates\": []\n}");

  auto with_tags = sample();
  with_tags.tags = {"paint"};
  with_tags.example_prompt = "a harbour";
  // A store version of 7 beside template versions of 1 shows that the two are separate members and
  // that saving writes the store's version as held. The two templates share an id, so saving must
  // not drop duplicates either.
  store.version = 7;
  store.templates = {sample(), with_tags};
  ASSERT_TRUE(save(path, store));
  EXPECT_EQ(read_text(path), R"({
  "version": 7,
  "templates": [
    {
      "id": "usr_000000ff",
      "name": "Mood board",
      "description": "Soft colours",
      "category": "user",
      "prefix": "Oil painting of",
      "suffix": "warm light",
      "author": "ada",
      "createdAt": "2025-03-01T10:00:00Z",
      "tags": [],
      "examplePrompt": null,
      "exampleImagePath": null,
      "version": 1
    },
    {
      "id": "usr_000000ff",
      "name": "Mood board",
      "description": "Soft colours",
      "category": "user",
      "prefix": "Oil painting of",
      "suffix": "warm light",
      "author": "ada",
      "createdAt": "2025-03-01T10:00:00Z",
      "tags": [
        "paint"
      ],
      "examplePrompt": "a harbour",
      "exampleImagePath": null,
      "version": 1
    }
  ]
})");
  // Comparing the serialised forms covers each written member at once, so a member that is saved
  // but lost on loading shows up here.
  auto loaded = load(path);
  EXPECT_FALSE(loaded.unreadable);
  EXPECT_EQ(records::to_text(loaded.store), records::to_text(store));
}

// Members without the enclosing braces and without `createdAt` or `tags`, so that each case below
// can add or omit those two and close the object itself.
constexpr const char* kTemplateHead =
    R"("id":"usr_1","name":"n","description":"d","category":"user","prefix":"p","suffix":"s","author":"a")";

TEST(TemplateStoreFile, LoadsWhatDecodesAndReportsTheRest) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t templates;    // when it loads
    const char* unreadable;   // the start of the reason otherwise
  };
  const std::string head = kTemplateHead;
  // The array form gives the members by position in the order the object form writes them. Its
  // nine elements end with `tags`, so the three members after that fall back to their defaults
  // just as absent ones do.
  const Case cases[] = {
      {"optional members absent", R"({"version":1,"templates":[{)" + head + R"(,"createdAt":"t","tags":[]}]})", 1,
       nullptr},
      {"an unknown member", R"({"version":2,"templates":[{)" + head + R"(,"createdAt":"t","tags":[],"color":"red"}]})",
       1, nullptr},
      {"a template in its array form", R"({"version":1,"templates":[["i","n","d","c","p","s","a","t",[]]]})", 1,
       nullptr},
      {"no createdAt", R"({"version":1,"templates":[{)" + head + R"(,"tags":[]}]})", 0,
       "Failed to read templates: missing field `createdAt`"},
      {"an empty object", "{}", 0, "Failed to read templates: missing field `version`"},
      {"templates twice", R"({"version":1,"templates":[],"templates":[]})", 0,
       "Failed to read templates: duplicate field `templates`"},
      {"a version out of range",
       R"({"version":1,"templates":[{)" + head + R"(,"createdAt":"t","tags":[],"version":-1}]})",
       0, "Failed to read templates: invalid value"},
      {"not UTF-8", "{\"version\":1,\"templates\":[\xff]}", 0,
       "Failed to read templates: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder folder;
    const auto path = folder.write("user_templates.json", c.text);
    auto loaded = load(path);
    // Checked for both outcomes: a file that fails to load must leave no templates behind, not the
    // ones decoded before the fault.
    EXPECT_EQ(loaded.store.templates.size(), c.templates);
    if (c.unreadable) {
      ASSERT_TRUE(loaded.unreadable);
      EXPECT_TRUE(loaded.unreadable->starts_with(c.unreadable)) << *loaded.unreadable;
      EXPECT_EQ(loaded.store.version, 1u);
      // `load` answers an unreadable file with an empty store and a reason, but `load_for_change`
      // gives no store at all, so a caller about to write has nothing to save over the file.
      EXPECT_FALSE(load_for_change(path));
    } else {
      // The message is streamed only when the expectation fails, that is when a reason exists, so
      // the empty optional is not dereferenced on the passing path.
      EXPECT_FALSE(loaded.unreadable) << *loaded.unreadable;
      ASSERT_TRUE(load_for_change(path));
      EXPECT_EQ(loaded.store.templates[0].version, 1u);
      EXPECT_FALSE(loaded.store.templates[0].example_prompt);
    }
  }
}

TEST(TemplateStoreFile, AMissingFileIsTheEmptyStoreAndNoFault) {
  testing::TempFolder folder;
  auto loaded = load(folder.path() / "user_templates.json");
  EXPECT_FALSE(loaded.unreadable);
  EXPECT_EQ(loaded.store.version, 1u);
  EXPECT_TRUE(loaded.store.templates.empty());
}

TEST(TemplateIds, FoldTheClockToEightHexDigits) {
  EXPECT_EQ(template_id_from_nanos(255), "usr_000000ff");
  EXPECT_EQ(template_id_from_nanos(0), "usr_00000000");
  // The upper and lower 32 bits are combined by exclusive or: 0x12345678 ^ 0x9abcdef0 =
  // 0x88888888. For 255 the upper half is zero, so the lower half comes through padded to eight
  // digits.
  EXPECT_EQ(template_id_from_nanos(0x12345678'9abcdef0ull), "usr_88888888");
  const std::regex shape("usr_[0-9a-f]{8}");
  // `regex_match` must consume the whole string, so extra characters before or after the expected
  // shape fail too.
  EXPECT_TRUE(std::regex_match(new_template_id({}), shape));
  EXPECT_TRUE(std::regex_match(now_iso8601(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

TEST(TemplateIds, AClashDrawsAgain) {
  UserTemplateStore store;
  store.templates = {sample()};  // usr_000000ff
  // 0x1'000000fe folds as 0x1 ^ 0xfe = 0xff, so it clashes although the reading differs from 255.
  // 256 folds to 0x100, which is free.
  std::deque<std::uint64_t> readings = {255, 0x1'000000feull, 256};  // the first two fold to 0xff
  const auto id = new_template_id(store, [&] {
    auto value = readings.front();
    readings.pop_front();
    return value;
  });
  EXPECT_EQ(id, "usr_00000100");
  // An empty queue shows that all three readings were drawn: two rejected, the third taken.
  EXPECT_TRUE(readings.empty());
}

}  // namespace
}  // namespace kestrune::commands::user_templates

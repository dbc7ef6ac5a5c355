// The component library on the real engine in memory, through the commands as the page calls
// them.
#include <gtest/gtest.h>

#include "commands/database_shell.h"

namespace kestrune::commands::component_library {
namespace {

using nlohmann::json;

// Runs the component commands against the in-memory database. The helpers go through the same
// commands as the page, so a listing test also depends on saving being right; `memory_rows` is the
// way around the commands, for setup and for checking what is stored.
class ComponentLibrary : public testing::DatabaseShell {
 protected:
  // The tests compare whole listings and exact counts, so rows left by an earlier test would break
  // them.
  void SetUp() override { memory_rows("DELETE component;"); }

  // Saves one component and returns the stored row. Name, description and tags vary because the
  // listing tests search and filter by them. Tags default to an empty array, since the request is
  // refused when the key is absent.
  static json save(const std::string& name, const std::string& description, json tags = json::array()) {
    return ok("component_library_save", {{"req",
                                          {{"name", name},
                                           {"description", description},
                                           {"code", "<button>" + name + "</button>"},
                                           {"prompt", "make " + name},
                                           {"variantLabel", "A"},
                                           {"tags", tags}}}});
  }
  // Keeps the order of the rows, so comparing the result checks sorting as well as content. A row
  // without a name becomes an empty string and still counts.
  static std::vector<std::string> names(const json& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.value("name", ""));
    return out;
  }
  static std::vector<std::string> list(json args) { return names(ok("component_library_list", std::move(args))); }
};

TEST_F(ComponentLibrary, SaveGetDelete) {
  const auto row = save("Pricing card", "Three tiers side by side", {"cards", "pricing"});
  ASSERT_TRUE(row.is_object()) << row;
  // The request carries no preview mode; "single" is filled in on saving.
  EXPECT_EQ(row["preview_mode"], "single");
  EXPECT_EQ(row["variant_label"], "A");
  EXPECT_EQ(row["tags"], json({"cards", "pricing"}));
  EXPECT_TRUE(row["created_at"].is_string() && row["updated_at"].is_string()) << row;
  const std::string id = row["id"];
  ASSERT_TRUE(id.starts_with("component:")) << id;
  // "component:" is ten characters long, so this leaves the bare key. The get below is given that
  // key, while delete is given the full id.
  const std::string key = id.substr(10);

  EXPECT_EQ(ok("component_library_get", {{"id", key}})["code"], "<button>Pricing card</button>");
  EXPECT_EQ(error("component_library_get", {{"id", "missing"}}), "Component not found");

  // Only a record of this table is deleted: the id cannot reach another one.
  memory_rows("CREATE scratch:keep SET x = 1;");
  // An id needs the exact prefix, colon included, and something after it: "component:" alone is
  // refused, and so is "components:x".
  for (const std::string other : {"scratch:keep", "keep", "component:", "", "components:x"}) {
    EXPECT_EQ(error("component_library_delete", {{"id", other}}), "Invalid component id: " + other);
  }
  EXPECT_TRUE(ok("component_library_delete", {{"id", id}}).is_null());
  EXPECT_EQ(error("component_library_get", {{"id", key}}), "Component not found");
  EXPECT_TRUE(ok("component_library_delete", {{"id", id}}).is_null()) << "a missing record deletes as null";
  // The quote and the words after it are taken as part of one key. No record has that key, so the
  // answer is null, as for other missing records.
  EXPECT_TRUE(ok("component_library_delete", {{"id", "component:x' OR true"}}).is_null());
  EXPECT_EQ(memory_rows("SELECT * FROM scratch:keep;").size(), 1u);
}

TEST_F(ComponentLibrary, RequestDecoding) {
  const json whole = {{"name", "n"}, {"description", "d"}, {"code", "c"}, {"prompt", "p"}, {"variantLabel", "v"},
                      {"tags", json::array()}};
  // The error names the key as the request spells it, `variantLabel`, not as the stored row does,
  // `variant_label`.
  for (const auto& key : {"name", "tags", "variantLabel"}) {
    json missing = whole;
    missing.erase(key);
    EXPECT_EQ(error("component_library_save", {{"req", missing}}),
              std::string("invalid args `req` for command `component_library_save`: missing field `") + key + "`");
  }
  // A request may also be an array in field order: name, description, code, prompt, variant label,
  // tags. It must be complete: the five-element one below is refused although just the tags are
  // missing.
  const auto by_position = ok("component_library_save", {{"req", json::array({"n", "d", "c", "p", "v", {"t"}})}});
  EXPECT_EQ(by_position["tags"], json({"t"}));
  EXPECT_NE(error("component_library_save", {{"req", json::array({"n", "d", "c", "p", "v"})}})
                .find("expected struct SaveComponentRequest with 6 elements"),
            std::string::npos);
}

TEST_F(ComponentLibrary, ListSearchTagAndLimit) {
  // Distinct words, so that BM25 gives the matching rows a score above 0.
  save("Navigation bar", "Links across the top", {"layout"});
  save("Pricing table", "Compares plans and prices", {"cards"});
  save("Login form", "Email and password fields", {"forms"});
  save("Footer", "Navigation links at the bottom", {"layout"});
  save("Avatar", "A round picture of the user");
  // Without arguments the newest component comes first, so this is the reverse of the order of
  // saving.
  EXPECT_EQ(list(json::object()), (std::vector<std::string>{"Avatar", "Footer", "Login form", "Pricing table",
                                                            "Navigation bar"}));

  struct Case {
    json args;
    std::vector<std::string> names;
  };
  // "navigation" finds the footer by its description and the bar by its name. A non-blank search
  // sets the tag aside: adding `forms` changes nothing. A blank search counts as none, so the tag
  // applies, or the whole list comes back. An empty tag is still a filter and matches no row.
  // Quotes and operators in a search are plain text that finds nothing, without an error.
  const std::vector<Case> cases = {
      {{{"search", "navigation"}}, {"Footer", "Navigation bar"}},
      {{{"search", "PRICING"}}, {"Pricing table"}},
      {{{"search", "comparing"}}, {"Pricing table"}},  // by stem: only the full-text match finds it
      {{{"search", "passw"}}, {"Login form"}},  // inside a word: the substring fallback
      {{{"search", "VATA"}}, {"Avatar"}},
      {{{"search", "navigation"}, {"tag", "forms"}}, {"Footer", "Navigation bar"}},
      {{{"search", "   "}, {"tag", "layout"}}, {"Footer", "Navigation bar"}},
      {{{"search", "   "}}, {"Avatar", "Footer", "Login form", "Pricing table", "Navigation bar"}},
      {{{"tag", "nothing"}}, {}},
      {{{"tag", ""}}, {}},
      {{{"limit", 2}}, {"Avatar", "Footer"}},
      {{{"search", "links"}, {"limit", 1}}, {"Footer"}},
      {{{"search", "\"quoted' OR 1=1 --"}}, {}},
      {{{"search", "a) @@ ("}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.args), c.names) << c.args.dump();
}

TEST_F(ComponentLibrary, TheDefaultLimitIsAHundred) {
  std::string statement;
  // The rows are created in one batch around the save command, with just two fields set. 105 is
  // enough to exceed the default limit.
  for (int i = 0; i < 105; ++i) statement += "CREATE component SET name = 'c" + std::to_string(i) + "', code = '';";
  memory_rows(statement);
  EXPECT_EQ(ok("component_library_list").size(), 100u);
  // Asking for 103 gives 103, so the hundred is a default and not a ceiling at that size.
  EXPECT_EQ(ok("component_library_list", {{"limit", 103}}).size(), 103u);
}

}  // namespace
}  // namespace kestrune::commands::component_library

// The template commands through the headless shell: create, update, delete and the name rules,
// import and export, and a store file that does not decode.
#include <gtest/gtest.h>

#include "commands/user_templates/template_shell.h"

namespace kestrune::commands::user_templates {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so templates made in one test are not seen
// by the next.
class TemplateCommands : public ::testing::Test {
 protected:
  // A refused command is reported with EXPECT, because ASSERT cannot be used in a function that
  // returns a value. The reply is parsed either way, so the caller carries on with the error
  // string.
  json ok(std::string_view command, json args = json::object()) {
    auto reply = shell_.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  // An error reply is itself a JSON string, so it is parsed to get the bare text. If the command
  // succeeded by mistake, an empty string is returned, since get<std::string> would throw on an
  // object.
  std::string refused(std::string_view command, json args) {
    auto reply = shell_.invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return reply.ok ? "" : json::parse(reply.json).get<std::string>();
  }

  testing::TemplateShell shell_;
};

TEST_F(TemplateCommands, CreateListGetUpdateDelete) {
  EXPECT_EQ(ok("list_user_templates"), json::array());
  auto made = ok("create_user_template", testing::template_args("Mood board"));
  const std::string id = made["id"];
  // All twelve members are present even when unset: the two optional ones come back as null
  // instead of being left out.
  EXPECT_EQ(made.size(), 12u);
  EXPECT_EQ(made["category"], "user");
  EXPECT_EQ(made["version"], 1);
  EXPECT_TRUE(made["examplePrompt"].is_null());
  EXPECT_TRUE(made["exampleImagePath"].is_null());
  // Compared as text because parsing would hide the layout: two-space indentation, the root
  // version before the templates, and the id first in each template.
  EXPECT_TRUE(
      shell_.store_text().starts_with("{\n  \"version\": 1,\n  \"templates\": [\n    {\n      \"id\": \"" + id));

  auto listed = ok("list_user_templates");
  ASSERT_EQ(listed.size(), 1u);
  // A list entry is shorter than the full template: it has no prefix or suffix, and a flag stands
  // in for the image path.
  EXPECT_EQ(listed[0], (json{{"id", id}, {"name", "Mood board"}, {"description", "Warm stills"},
                             {"category", "user"}, {"author", "ada"}, {"tags", {"paint", "warm"}},
                             {"hasExampleImage", false}}));
  EXPECT_EQ(ok("get_user_template", {{"id", id}}), made);

  // Only what is given changes; the version rises on every update, even an empty one.
  auto tagged = ok("update_user_template", {{"id", id}, {"tags", {"oil"}}});
  auto expected = made;
  expected["tags"] = {"oil"};
  expected["version"] = 2;
  EXPECT_EQ(tagged, expected);
  // A null name counts as not given, so the name stays, yet the version still goes from 2 to 3.
  EXPECT_EQ(ok("update_user_template", {{"id", id}, {"name", nullptr}})["version"], 3);
  // An empty string is a given value, unlike null. It is stored as the path, and the list then
  // says there is an example image, so the flag follows whether a path is set and not whether it
  // has text.
  auto imaged = ok("update_user_template", {{"id", id}, {"exampleImagePath", ""}, {"examplePrompt", "a harbour"}});
  EXPECT_EQ(imaged["exampleImagePath"], "");
  EXPECT_EQ(imaged["examplePrompt"], "a harbour");
  EXPECT_EQ(ok("list_user_templates")[0]["hasExampleImage"], true);
  // Creation gives version 1 and three updates bring it to 4; the reads in between do not raise
  // it.
  EXPECT_EQ(ok("get_user_template", {{"id", id}})["version"], 4);

  EXPECT_TRUE(ok("delete_user_template", {{"id", id}}).is_null());
  EXPECT_EQ(ok("list_user_templates"), json::array());
}

TEST_F(TemplateCommands, NamesAndIdsThatDoNotFit) {
  const std::string first = ok("create_user_template", testing::template_args("Mood board"))["id"];
  // Names are compared by exact case, so "mood board" may stand beside "Mood board".
  const std::string second = ok("create_user_template", testing::template_args("mood board"))["id"];
  EXPECT_EQ(refused("create_user_template", testing::template_args("Mood board")),
            "A template named 'Mood board' already exists");
  // Giving a template the name it already has is no conflict, because the clash is looked for
  // among the other templates.
  EXPECT_EQ(ok("update_user_template", {{"id", first}, {"name", "Mood board"}})["name"], "Mood board");
  // Taken after the successful update above, which raised a version and so changed the file. From
  // here on every command is meant to fail and leave these bytes as they are.
  const auto before = shell_.store_text();
  EXPECT_EQ(refused("update_user_template", {{"id", second}, {"name", "Mood board"}}),
            "A template named 'Mood board' already exists");
  EXPECT_EQ(shell_.store_text(), before);
  for (const char* command : {"get_user_template", "update_user_template", "delete_user_template",
                              "export_user_template"})
    EXPECT_EQ(refused(command, {{"id", "usr_nothing"}}), "Template not found: usr_nothing") << command;
  EXPECT_EQ(shell_.store_text(), before);

  // Every other argument is still present, so the refusal can only come from the missing author.
  // The test asks only that the message names the field.
  auto missing = testing::template_args("x");
  missing.erase("author");
  auto reply = shell_.invoke("create_user_template", missing);
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json.find("author"), std::string::npos) << reply.json;
}

TEST_F(TemplateCommands, ExportThenImportMakesANumberedCopy) {
  auto args = testing::template_args("Mood board");
  args["examplePrompt"] = "a harbour";
  auto made = ok("create_user_template", args);
  const std::string text = ok("export_user_template", {{"id", made["id"]}});
  // The exported text carries just the content. The id, category, version and creation time stay
  // behind, since an import gives the copy its own.
  EXPECT_EQ(text, R"({
  "format": "TX-TPL-V1",
  "template": {
    "name": "Mood board",
    "description": "Warm stills",
    "prefix": "Oil painting of",
    "suffix": "warm light",
    "author": "ada",
    "tags": [
      "paint",
      "warm"
    ],
    "examplePrompt": "a harbour"
  }
})");
  auto copy = ok("import_user_template", {{"payloadJson", text}});
  EXPECT_EQ(copy["name"], "Mood board (2)");
  EXPECT_NE(copy["id"], made["id"]);
  for (const char* key : {"description", "prefix", "suffix", "author", "tags", "examplePrompt", "category"})
    EXPECT_EQ(copy[key], made[key]) << key;
  // The plain name and "(2)" are both taken by now, so the search moves on to "(3)".
  EXPECT_EQ(ok("import_user_template", {{"payloadJson", text}})["name"], "Mood board (3)");
  // Deleting the original frees the plain name, and the next import takes it although "(2)" and
  // "(3)" still exist.
  ok("delete_user_template", {{"id", made["id"]}});
  // The suffix goes on the payload's own name, and the first free name wins.
  EXPECT_EQ(ok("import_user_template", {{"payloadJson", text}})["name"], "Mood board");
}

TEST_F(TemplateCommands, ImportRefusesPayloadsThatDoNotFit) {
  struct Case {
    std::string payload;
    std::string error_start;
  };
  // Shared by the cases and left without tags, so that each case can add them or leave them out.
  const std::string content = R"("name":"n","description":"d","prefix":"p","suffix":"s","author":"a")";
  // Each payload is meant to fail for one reason. The first is complete apart from its format
  // name, and the second has the right format but no tags.
  const Case cases[] = {
      {R"({"format":"TX-TPL-V2","template":{)" + content + R"(,"tags":[]}})", "Unsupported template format: TX-TPL-V2"},
      {R"({"format":"TX-TPL-V1","template":{)" + content + "}}", "Invalid template payload: missing field `tags`"},
      {R"({"format":"TX-TPL-V1"})", "Invalid template payload: missing field `template`"},
      {"not json", "Invalid template payload: "},
  };
  for (const auto& c : cases) {
    auto error = refused("import_user_template", {{"payloadJson", c.payload}});
    // Only the start is compared, so the text the JSON parser adds after "not json" does not
    // matter here.
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
  }
  // Whatever the payload holds beyond its content, an import starts a fresh template.
  auto imported = ok("import_user_template", {{"payloadJson", R"({"format":"TX-TPL-V1","extra":1,"template":{)" +
                                                                  content + R"(,"tags":[],"category":"x"}})"}});
  // The payload said "x", so the category is set by the import and not read from the payload.
  EXPECT_EQ(imported["category"], "user");
  EXPECT_EQ(imported["version"], 1);
  EXPECT_TRUE(imported["examplePrompt"].is_null());
  EXPECT_TRUE(imported["exampleImagePath"].is_null());
}

TEST_F(TemplateCommands, ImportCopiesTheSourceDocument) {
  const std::string payload =
      R"({"format":"TX-TPL-V1","template":{"name":"n","description":"d","prefix":"p","suffix":"s","author":"a",)"
      R"("tags":[]}})";
  // Both sources have the same file name in different folders, so their copies land on the same
  // path under "imported".
  const auto first = shell_.data().write("cards/card.pdf", "%PDF first");
  const auto second = shell_.data().write("other/card.pdf", "%PDF second");
  const auto imported = shell_.store_dir() / "imported" / "card.pdf";
  ok("import_user_template", {{"payloadJson", payload}, {"sourcePdfPath", first.string()}});
  EXPECT_TRUE(std::filesystem::is_regular_file(imported));
  ok("import_user_template", {{"payloadJson", payload}, {"sourcePdfPath", second.string()}});
  std::ifstream in(imported);
  // The later import replaces the earlier copy, so a file under "imported" belongs to the last
  // import of that name and not to one template.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF second");
  // A source that is gone, or a folder, still imports.
  EXPECT_EQ(ok("import_user_template", {{"payloadJson", payload}, {"sourcePdfPath", "/nowhere/x.pdf"}})["name"],
            "n (3)");
  // The number shows that each import before this one was stored: n, n (2), n (3) and now n (4). A
  // source that cannot be copied does not undo or refuse the import.
  EXPECT_EQ(ok("import_user_template", {{"payloadJson", payload}, {"sourcePdfPath", shell_.data().str()}})["name"],
            "n (4)");
}

TEST_F(TemplateCommands, AStoreThatDoesNotDecodeIsNeverOverwritten) {
  // Valid JSON, but the template lacks required fields. Such a file may still hold the user's
  // work, which is why its bytes must survive.
  const std::string broken = R"({"version":1,"templates":[{"id":"usr_1","name":"kept"}]})";
  shell_.write_store(broken);
  // Reading commands treat the undecodable store as empty, while the commands that write report
  // the failure. If a writer also took it as empty, saving would wipe out what the file holds.
  EXPECT_EQ(ok("list_user_templates"), json::array());
  EXPECT_EQ(refused("get_user_template", {{"id", "usr_1"}}), "Template not found: usr_1");
  const auto error = refused("create_user_template", testing::template_args("Mood board"));
  EXPECT_TRUE(error.starts_with("Failed to read templates: missing field `description`")) << error;
  // The id does appear in the broken text, but the store is read before any lookup, so the answer
  // is the read failure and not "Template not found".
  for (auto [command, args] : {std::pair{"update_user_template", json{{"id", "usr_1"}}},
                               std::pair{"delete_user_template", json{{"id", "usr_1"}}}})
    EXPECT_TRUE(refused(command, args).starts_with("Failed to read templates: ")) << command;
  EXPECT_TRUE(refused("import_user_template", {{"payloadJson", R"({"format":"TX-TPL-V1","template":{"name":"n",
      "description":"d","prefix":"p","suffix":"s","author":"a","tags":[]}})"}})
                  .starts_with("Failed to read templates: "));
  EXPECT_EQ(shell_.store_text(), broken);
}

TEST_F(TemplateCommands, ARootVersionSurvivesAChange) {
  // 7 differs from the 1 that a new store gets, so a save that wrote a fixed number would show up
  // here.
  shell_.write_store(R"({"version":7,"templates":[]})");
  ok("create_user_template", testing::template_args("Mood board"));
  EXPECT_TRUE(shell_.store_text().starts_with("{\n  \"version\": 7,\n")) << shell_.store_text();
}

}  // namespace
}  // namespace kestrune::commands::user_templates

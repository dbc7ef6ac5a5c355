// The skill library in a temporary data folder, through the commands as the page calls them.
#include "commands/skills/skill_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/skill_links.h"
#include "commands/account_shell.h"
#include "commands/profiles/profile_agent_tools.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::skills {
namespace {

using nlohmann::json;

json skill(const std::string& id, std::uint64_t created_at, json tags = json::array(), std::string name = "Review",
           std::string description = "Reads diffs") {
  return {{"id", id},           {"name", name},          {"description", description}, {"tags", tags},
          {"examplePrompt", "review this"}, {"createdAt", created_at}, {"updatedAt", 0}};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SkillLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_DATA_HOME", data_.path().string());
    app_ = testing::make_account_shell();
  }
  std::filesystem::path dir() const { return data_.path() / "com.trellion.kestrune" / "skills"; }
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << text;
  }
  json ok(const std::string& command, json args = json::object()) {
    auto reply = app_.invoke(command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["id"]);
    return out;
  }
  std::vector<std::string> search(const std::string& query, json tags = nullptr) {
    json args{{"query", query}};
    if (!tags.is_null()) args["tags"] = tags;
    return ids(ok("search_skills", args));
  }

  testing::TempFolder data_;
  testing::ScopedEnv env_;
  testing::AccountShell app_;
};

TEST_F(SkillLibrary, SaveListDeleteAndTheFileForm) {
  EXPECT_EQ(ok("list_skills"), json::array()) << "a missing folder lists as empty";
  EXPECT_EQ(ok("search_skills", {{"query", ""}}), json::array());

  for (auto [id, created] : {std::pair{"five", 5}, std::pair{"nine", 9}, std::pair{"seven", 7}}) {
    auto saved = ok("save_skill", {{"skill", skill(id, created)}});
    EXPECT_EQ(saved["createdAt"], created);
    EXPECT_GT(saved["updatedAt"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(saved["systemPromptSnippet"].is_null());
    EXPECT_EQ(saved["profileIds"], json::array());
  }
  EXPECT_EQ(ids(ok("list_skills")), (std::vector<std::string>{"nine", "seven", "five"}));

  const auto text = read_file(dir() / "nine.json");
  EXPECT_TRUE(text.starts_with("{\n  \"id\": \"nine\",\n  \"name\": \"Review\",")) << text;
  EXPECT_NE(text.find("\n  \"systemPromptSnippet\": null,\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("}")) << "no line break after the brace";

  // A second save of one id keeps one file and stamps a new time.
  auto again = ok("save_skill", {{"skill", skill("nine", 9)}});
  EXPECT_EQ(again["createdAt"], 9);
  EXPECT_EQ(ok("list_skills").size(), 3u);

  EXPECT_TRUE(ok("delete_skill", {{"id", "nine"}}).is_null());
  EXPECT_FALSE(std::filesystem::exists(dir() / "nine.json"));
  EXPECT_TRUE(ok("delete_skill", {{"id", "nine"}}).is_null()) << "a missing file deletes as null";
  EXPECT_TRUE(app_.shell->events().empty()) << "the commands send no event";
}

TEST_F(SkillLibrary, UnusableIdsAreRefusedBeforeAnyFile) {
  for (const std::string id : {"", ".", "..", "a/b", "../escape", "a\\b"}) {
    for (const auto& [command, args] : {std::pair{"save_skill", json{{"skill", skill(id, 1)}}},
                                        std::pair{"delete_skill", json{{"id", id}}}}) {
      auto reply = app_.invoke(command, args);
      EXPECT_FALSE(reply.ok) << command << " '" << id << "'";
      EXPECT_EQ(json::parse(reply.json), "Invalid skill id: " + id);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir()));
  for (const std::string id : {".hidden", "a.b", "skill-1"}) EXPECT_TRUE(check_skill_id(id)) << id;
}

TEST_F(SkillLibrary, DecodingRulesAndTheArrayForm) {
  auto no_tags = skill("x", 1);
  no_tags.erase("tags");
  auto no_time = skill("x", 1);
  no_time.erase("updatedAt");
  for (const auto& bad : {no_tags, no_time}) {
    auto reply = app_.invoke("save_skill", {{"skill", bad}});
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(json::parse(reply.json).get<std::string>().starts_with("invalid args `skill` for command `save_skill`"))
        << reply.json;
  }
  auto null_profiles = skill("x", 1);
  null_profiles["profileIds"] = nullptr;
  EXPECT_FALSE(app_.invoke("save_skill", {{"skill", null_profiles}}).ok);

  // Nine values by position, the snippet given.
  auto saved = ok("save_skill", {{"skill", json::array({"arr", "N", "D", json::array({"t"}), "E", "snip",
                                                        json::array({"p1"}), 3, 0})}});
  EXPECT_EQ(saved["systemPromptSnippet"], "snip");
  EXPECT_EQ(saved["profileIds"], json::array({"p1"}));
  EXPECT_FALSE(app_.invoke("save_skill", {{"skill", json::array({"arr", "N", "D"})}}).ok);
}

TEST_F(SkillLibrary, OnlyJsonFilesThatDecodeAreListed) {
  ok("save_skill", {{"skill", skill("kept", 4)}});
  auto other_id = skill("inside", 2);
  write("outside.json", other_id.dump());
  write("broken.json", "{not json");
  auto no_tags = skill("untagged", 3);
  no_tags.erase("tags");
  write("untagged.json", no_tags.dump());
  for (const auto& name : {".json", "upper.JSON", "double.json.bak", "notes.txt"}) write(name, skill(name, 9).dump());
  write("trailing.json", skill("trailing", 1).dump() + " \n\t");

  EXPECT_EQ(ids(ok("list_skills")), (std::vector<std::string>{"kept", "inside", "trailing"}));
  EXPECT_TRUE(ok("delete_skill", {{"id", "inside"}}).is_null()) << "the id inside names no file";
  EXPECT_TRUE(std::filesystem::exists(dir() / "outside.json"));
}

TEST_F(SkillLibrary, ALargeFolderLoadsWholeAndInOrder) {
  // Enough files that they are read side by side.
  for (int n = 0; n < 1100; ++n) write("s" + std::to_string(n) + ".json", skill("s" + std::to_string(n), n).dump());
  for (int n = 0; n < 7; ++n) write("bad" + std::to_string(n) + ".json", "[1]");
  const auto listed = ok("list_skills");
  ASSERT_EQ(listed.size(), 1100u);
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i]["createdAt"], 1099 - i);
}

TEST_F(SkillLibrary, SearchByTermsAndTags) {
  ok("save_skill", {{"skill", skill("both", 3, {"deploy"}, "Ship", "Pushes the release")}});
  ok("save_skill", {{"skill", skill("first-only", 2, {"other"}, "Ship", "Pushes the release")}});
  ok("save_skill", {{"skill", skill("strasse", 1, {"straße", "ıdea"}, "Ünïcode", "ÄRGER im Text")}});

  struct Case {
    std::string query;
    json tags;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"", nullptr, {"both", "first-only", "strasse"}},
      {"  \t ", nullptr, {"both", "first-only", "strasse"}},
      {"PUSHES  Deploy", nullptr, {"both"}},
      {"release", nullptr, {"both", "first-only"}},
      {"ärger ünï", nullptr, {"strasse"}},
      {"", json::array(), {}},
      {"release", json::array(), {}},
      {"", json::array({"DEPLOY"}), {"both"}},
      {"", json::array({"nothing", "Other"}), {"first-only"}},
      {"", json::array({"STRAßE"}), {"strasse"}},
      {"", json::array({"strasse"}), {}},
      {"", json::array({"straSSe"}), {}},
      {"", json::array({"Idea"}), {}},
      {"", json::array({"idea"}), {}},
      {"text", json::array({"deploy"}), {}},
      {"diffs", nullptr, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.query, c.tags), c.ids) << c.query << " " << c.tags.dump();
  EXPECT_EQ(search("both"), std::vector<std::string>{}) << "ids are not searched";
  EXPECT_EQ(ids(ok("search_skills", {{"query", ""}, {"tags", nullptr}})).size(), 3u);
}

TEST_F(SkillLibrary, ALargeFolderSearchesAsItLists) {
  // Enough files that they are read side by side, several with equal times. Names and queries
  // lower-case through ASCII alone or through Unicode: the Kelvin sign lowers to an ASCII "k",
  // and "İ" to "i" and a combining dot.
  for (int n = 0; n < 900; ++n) {
    std::string name = "Plain " + std::to_string(n);
    if (n % 9 == 0) name = "KELVIN " + std::to_string(n);
    if (n % 9 == 3) name = "\u212Aelvin " + std::to_string(n);
    if (n % 9 == 6) name = "İstanbul kelvin " + std::to_string(n);
    write("s" + std::to_string(n) + ".json", skill("s" + std::to_string(n), n / 4, json::array({"t"}), name).dump());
  }
  write("bad.json", "[1]");
  const auto listed = ok("list_skills");
  ASSERT_EQ(listed.size(), 900u);
  const auto matching = [&](const std::function<bool(const std::string&)>& keep) {
    std::vector<std::string> out;
    for (const auto& item : listed) {
      if (keep(item["name"])) out.push_back(item["id"]);
    }
    return out;
  };
  const auto kelvin = matching([](const std::string& name) {
    return name.find("elvin") != std::string::npos || name.find("ELVIN") != std::string::npos;
  });
  EXPECT_EQ(kelvin.size(), 300u);
  EXPECT_EQ(search("kelvin"), kelvin);
  EXPECT_EQ(search("KELVIN review"), kelvin);
  EXPECT_EQ(search("\u212AELVIN"), kelvin);
  EXPECT_EQ(search("i\u0307stanbul"),
            matching([](const std::string& name) { return name.starts_with("İ"); }));
  EXPECT_EQ(search("istanbul"), std::vector<std::string>{}) << "the dot stays";
  EXPECT_EQ(search("plain", json::array({"T"})),
            matching([](const std::string& name) { return name.starts_with("Plain"); }));
  EXPECT_EQ(search("", json::array({"T"})).size(), 900u);
}

TEST_F(SkillLibrary, AgentToolsReachTheLibraryOnceConnected) {
  namespace tools = agent::executor_tools;
  app::connect_skill_library(app_.shell->app());
  const agent::tools::ExecutorContext context{.app = app_.shell->app_ptr()};
  const auto created = tools::create_skill_tool(
      {{"skill_json", R"({"name":"Docs","description":"Writes docs","examplePrompt":"doc it","tags":["Writing"]})"}},
      context);
  EXPECT_EQ(created, "Skill created: 'Docs' with tags [Writing]. Link it to profiles in the Roles & Skills tab.");
  const auto events = app_.shell->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "skills-changed");
  EXPECT_EQ(events[0].payload_json, "null");

  const auto listed = ok("list_skills");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_GE(listed[0]["updatedAt"].get<std::uint64_t>(), listed[0]["createdAt"].get<std::uint64_t>());
  EXPECT_EQ(tools::list_agent_skills_tool({{"tags", json::array({"writing"})}}, context),
            "1 skills:\n\n- Docs [Writing]\n  Writes docs\n  Example: doc it\n\n");
  EXPECT_EQ(tools::list_agent_skills_tool({{"query", "nothing-like-it"}}, context), "No matching skills found.");
  tools::set_skill_library({});
}

}  // namespace
}  // namespace kestrune::commands::skills

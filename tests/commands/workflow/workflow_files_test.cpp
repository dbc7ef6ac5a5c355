// The workflow document and profile records (their file text, decoding faults and list forms),
// and the file commands through the headless shell: list, load, save, delete, the profiles,
// plain-name ids and a sandbox whose `.kestrune` leads elsewhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/workflow/workflow_files.h"
#include "commands/workflow/workflow_records.h"
#include "commands/workflow/workflow_shell.h"

namespace kestrune::commands::workflow {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const char* kDocument = R"({
  "id": "wf", "name": "Review flow", "created": 0, "modified": 0,
  "nodes": [{"id": "n1", "type": "transform", "label": "T", "x": 100, "y": -12.5,
             "config": {"b": 1, "a": {"d": 2.50, "c": 1e3}}, "inputs": [], "position": {"x": 1},
             "outputs": [{"id": "out", "label": "Out", "type": "any", "side": "right", "colour": "red"}],
             "comment": null}],
  "edges": [{"id": "e1", "source": "n1", "sourcePort": "out", "target": "n2", "targetPort": "in",
             "trigger": "onSuccess", "label": null}]
})";

TEST(WorkflowRecords, FileTextIsPrettySortedAndDropsAbsentKeys) {
  auto decoded = records::from_text<WorkflowDefinition>(kDocument);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(records::to_pretty_text(*decoded),
            "{\n"
            "  \"id\": \"wf\",\n"
            "  \"name\": \"Review flow\",\n"
            "  \"description\": null,\n"
            "  \"nodes\": [\n"
            "    {\n"
            "      \"id\": \"n1\",\n"
            "      \"type\": \"transform\",\n"
            "      \"label\": \"T\",\n"
            "      \"x\": 100.0,\n"
            "      \"y\": -12.5,\n"
            "      \"config\": {\n"
            "        \"a\": {\n"
            "          \"c\": 1000.0,\n"
            "          \"d\": 2.5\n"
            "        },\n"
            "        \"b\": 1\n"
            "      },\n"
            "      \"inputs\": [],\n"
            "      \"outputs\": [\n"
            "        {\n"
            "          \"id\": \"out\",\n"
            "          \"label\": \"Out\",\n"
            "          \"type\": \"any\",\n"
            "          \"side\": \"right\"\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"edges\": [\n"
            "    {\n"
            "      \"id\": \"e1\",\n"
            "      \"source\": \"n1\",\n"
            "      \"sourcePort\": \"out\",\n"
            "      \"target\": \"n2\",\n"
            "      \"targetPort\": \"in\",\n"
            "      \"trigger\": \"onSuccess\"\n"
            "    }\n"
            "  ],\n"
            "  \"created\": 0,\n"
            "  \"modified\": 0\n"
            "}");
}

TEST(WorkflowRecords, FloatsAndFaults) {
  WorkflowNode node{"n", "x", "l", 1e16, 0.0, json(), {}, {}, std::nullopt};
  EXPECT_EQ(records::to_text(node),
            R"({"id":"n","type":"x","label":"l","x":1e+16,"y":0.0,"config":null,"inputs":[],"outputs":[]})");
  struct Case {
    const char* text;
    const char* error_part;
  } cases[] = {
      {R"({"id":"a","name":"b","nodes":[],"edges":[],"created":-1,"modified":0})", "invalid value: integer `-1`, expected u64"},
      {R"({"id":"a","name":"b","nodes":[],"edges":[],"created":1.5,"modified":0})", "expected u64"},
      {R"({"id":"a","name":"b","nodes":[],"edges":[],"created":0})", "missing field `modified`"},
      {R"({"id":"a","id":"b","name":"b","nodes":[],"edges":[],"created":0,"modified":0})", "duplicate field `id`"},
      {R"({"id":"a","name":"b","nodes":[{"id":"n","type":"t","label":"l","x":0,"y":0,"config":{},"outputs":[]}],
          "edges":[],"created":0,"modified":0})", "missing field `inputs`"},
      {R"({"id":"a","name":"b","nodes":[{"id":"n","type":"t","label":"l","x":0,"y":0,"config":{},"inputs":null,
          "outputs":[]}],"edges":[],"created":0,"modified":0})", "invalid type: null"},
      {R"({"id":"a","name":"b","nodes":[],"edges":[],"created":0,"modified":0} x)", "trailing"},
  };
  for (const auto& c : cases) {
    auto decoded = records::from_text<WorkflowDefinition>(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_NE(decoded.error().find(c.error_part), std::string::npos) << decoded.error();
  }
  // The array form: the description may be left out like any defaulted value at the end.
  auto short_form = records::from_json<WorkflowEdge>(json::array({"e", "a", "p", "b", "q", "loop"}));
  ASSERT_TRUE(short_form) << short_form.error();
  EXPECT_FALSE(short_form->condition);
  auto short_node = records::from_json<WorkflowNode>(json::array({"n", "input", "", 1, 2, json::object(), json::array(),
                                                                 json::array()}));
  ASSERT_TRUE(short_node) << short_node.error();
  EXPECT_FALSE(short_node->comment);
  auto short_profile = records::from_json<WorkflowAgentProfile>(json::array({"p", "P", "x", "m"}));
  ASSERT_TRUE(short_profile) << short_profile.error();
  EXPECT_FALSE(short_profile->tools);
  auto no_description = records::from_text<WorkflowDefinition>(
      R"({"id":"a","name":"b","description":null,"nodes":[],"edges":[],"created":0,"modified":0})");
  ASSERT_TRUE(no_description) << no_description.error();
  EXPECT_FALSE(no_description->description);
  auto port = records::from_json<PortDef>(json::array({"p", "l", "t"}));
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error(), "invalid length 3, expected struct PortDef with 4 elements");
}

TEST(WorkflowRecords, ProfileFileLeavesAbsentKeysOutAndTheListWritesNull) {
  auto profile = records::from_text<WorkflowAgentProfile>(
      R"({"id":"p","name":"P","provider":"anthropic","model":"m","temperature":1,"systemPrompt":null,"tools":[]})");
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(records::to_pretty_text(*profile),
            "{\n  \"id\": \"p\",\n  \"name\": \"P\",\n  \"provider\": \"anthropic\",\n  \"model\": \"m\",\n"
            "  \"temperature\": 1.0,\n  \"tools\": []\n}");
  for (const char* bad : {R"({"id":"p","name":"P","provider":"x"})", R"({"id":"p","name":"P","provider":"x",
       "model":"m","maxTokens":-1})", R"({"id":"p","name":"P","provider":"x","model":"m","maxTokens":1.5})"})
    EXPECT_FALSE(records::from_text<WorkflowAgentProfile>(bad)) << bad;
  EXPECT_NE(records::from_text<WorkflowAgentProfile>(R"({"id":"p","name":"P","provider":"x"})").error().find("model"),
            std::string::npos);
  EXPECT_EQ(records::from_json<WorkflowAgentProfile>(json("p")).error(),
            "invalid type: string \"p\", expected struct AgentProfile");
  EXPECT_EQ(records::from_json<WorkflowAgentProfile>(json::array({"p", "P"})).error(),
            "invalid length 2, expected struct AgentProfile with 9 elements");
}

class WorkflowFiles : public ::testing::Test {
 protected:
  json document(const std::string& id, std::uint64_t created = 0) const {
    return {{"id", id},     {"name", "Flow " + id}, {"nodes", json::array()}, {"edges", json::array()},
            {"created", created}, {"modified", 0}};
  }
  json save(const json& doc) { return app.ok("workflow_save", app.args({{"workflowJson", doc.dump()}})); }
  fs::path dir() const { return fs::path(app.sandbox()) / ".kestrune" / "workflows"; }

  testing::WorkflowShell app;
};

TEST_F(WorkflowFiles, SaveLoadListDelete) {
  EXPECT_EQ(app.ok("workflow_list", app.args()), json::array());
  EXPECT_EQ(save(document("a")), "a");
  const std::string stored = testing::WorkflowShell::read(dir() / "a.workflow.json");
  auto first = json::parse(stored);
  EXPECT_GT(first["created"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(first["created"], first["modified"]);
  EXPECT_EQ(stored.back(), '}');
  EXPECT_EQ(app.ok("workflow_load", app.args({{"workflowId", "a"}})), stored);

  // A later save keeps `created` and moves `modified`.
  const auto created = first["created"].get<std::uint64_t>();
  ASSERT_EQ(save_workflow(fs::canonical(app.box.path()), document("a", created).dump(), created + 5), "a");
  auto second = json::parse(testing::WorkflowShell::read(dir() / "a.workflow.json"));
  EXPECT_EQ(second["created"], created);
  EXPECT_EQ(second["modified"], created + 5);

  // Found by file name, listed by stored id; other JSON and broken files are passed over.
  app.box.write(".kestrune/workflows/abc.workflow.json",
                R"({"id":"xyz","name":"X","nodes":[{"id":"n","type":"input","label":"","x":0,"y":0,"config":{},
                    "inputs":[],"outputs":[]}],"edges":[],"created":1,"modified":99999999999999})");
  app.box.write(".kestrune/workflows/notes.json", R"({"other":true})");
  app.box.write(".kestrune/workflows/broken.workflow.json", "{");
  app.box.write(".kestrune/workflows/.json", R"({"id":"hidden"})");
  EXPECT_EQ(json::parse(app.ok("workflow_load", app.args({{"workflowId", "abc"}})).get<std::string>())["id"], "xyz");
  EXPECT_EQ(app.ok("workflow_load", app.args({{"workflowId", "broken"}})), "{");
  auto listed = app.ok("workflow_list", app.args());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (json{{"id", "xyz"}, {"name", "X"}, {"nodeCount", 1}, {"edgeCount", 0},
                             {"modified", 99999999999999ull}}));
  EXPECT_EQ(listed[1]["id"], "a");

  EXPECT_TRUE(app.ok("workflow_delete", app.args({{"workflowId", "a"}})).is_null());
  EXPECT_FALSE(fs::exists(dir() / "a.workflow.json"));
  EXPECT_TRUE(app.ok("workflow_delete", app.args({{"workflowId", "a"}})).is_null());
  EXPECT_TRUE(app.failure("workflow_load", app.args({{"workflowId", "a"}})).starts_with("read: "));
}

TEST_F(WorkflowFiles, EqualModifiedKeepFolderOrderAndBadInputIsRefused) {
  for (const char* id : {"w1", "w2", "w3", "w4"})
    app.box.write(std::string(".kestrune/workflows/") + id + ".workflow.json", document(id).dump());
  std::vector<std::string> folder_order;
  for (const auto& entry : fs::directory_iterator(dir())) folder_order.push_back(entry.path().stem().stem());
  std::vector<std::string> listed;
  for (const auto& summary : app.ok("workflow_list", app.args())) listed.push_back(summary["id"]);
  EXPECT_EQ(listed, folder_order);
  fs::remove_all(dir());

  EXPECT_TRUE(app.failure("workflow_save", app.args({{"workflowJson", "{\"id\":\"a\"}"}}))
                  .starts_with("Invalid JSON: missing field `name`"));
  // A file in place of the folder cannot be listed.
  app.box.write(".kestrune/workflows", "not a folder");
  EXPECT_TRUE(app.failure("workflow_list", app.args()).starts_with("readdir: "));
  EXPECT_TRUE(app.failure("workflow_save", app.args({{"workflowJson", document("a").dump()}})).starts_with("mkdir: "));
  EXPECT_TRUE(app.failure("workflow_list", {{"sandboxPath", app.sandbox() + "/missing"}})
                  .starts_with("Sandbox folder not found: "));
  EXPECT_TRUE(app.failure("workflow_list", {{"sandboxPath", app.sandbox() + "/.kestrune/workflows"}})
                  .starts_with("Sandbox is not a folder: "));
}

TEST_F(WorkflowFiles, IdsThatAreNotPlainNamesTouchNothing) {
  const std::string nul("a\0b", 3);
  for (const std::string& id : {std::string(""), std::string("."), std::string(".."), std::string("x/y"),
                                std::string("../escape"), nul}) {
    const std::string expected = "Invalid id (not a plain file name): " + id;
    EXPECT_EQ(app.failure("workflow_save", app.args({{"workflowJson", document(id).dump()}})), expected);
    EXPECT_EQ(app.failure("workflow_load", app.args({{"workflowId", id}})), expected);
    EXPECT_EQ(app.failure("workflow_delete", app.args({{"workflowId", id}})), expected);
    EXPECT_EQ(app.failure("workflow_execute", app.args({{"workflowId", id}, {"input", nullptr}})), expected);
    EXPECT_EQ(app.failure("workflow_delete_profile", app.args({{"profileId", id}})), expected);
  }
  EXPECT_FALSE(fs::exists(fs::path(app.sandbox()) / ".kestrune"));
}

TEST_F(WorkflowFiles, AKestruneFolderLinkedOutOfTheSandboxIsRefused) {
  testing::TempFolder elsewhere;
  elsewhere.write("workflows/a.workflow.json", document("a").dump());
  elsewhere.write("profiles/p.json", R"({"id":"p","name":"P","provider":"x","model":"m"})");
  fs::create_directory_symlink(elsewhere.path(), fs::path(app.sandbox()) / ".kestrune");
  for (auto [command, extra] : std::initializer_list<std::pair<const char*, json>>{
           {"workflow_list", json::object()},
           {"workflow_load", {{"workflowId", "a"}}},
           {"workflow_save", {{"workflowJson", document("b").dump()}}},
           {"workflow_delete", {{"workflowId", "a"}}},
           {"workflow_list_profiles", json::object()},
           {"workflow_delete_profile", {{"profileId", "p"}}}}) {
    EXPECT_NE(app.failure(command, app.args(extra)).find("is outside the project folder"), std::string::npos)
        << command;
  }
  EXPECT_TRUE(fs::exists(elsewhere.path() / "workflows" / "a.workflow.json"));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "workflows" / "b.workflow.json"));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "profiles" / "p.json"));

  // A listed file linked out of the sandbox is passed over, and cannot be loaded or deleted.
  fs::remove(fs::path(app.sandbox()) / ".kestrune");
  app.box.write(".kestrune/workflows/own.workflow.json", document("own").dump());
  fs::create_symlink(elsewhere.path() / "workflows" / "a.workflow.json", dir() / "a.workflow.json");
  EXPECT_EQ(app.ok("workflow_list", app.args()).size(), 1u);
  EXPECT_NE(app.failure("workflow_load", app.args({{"workflowId", "a"}})).find("outside"), std::string::npos);
  EXPECT_NE(app.failure("workflow_delete", app.args({{"workflowId", "a"}})).find("outside"), std::string::npos);
  EXPECT_TRUE(fs::exists(elsewhere.path() / "workflows" / "a.workflow.json"));
}

TEST_F(WorkflowFiles, Profiles) {
  EXPECT_EQ(app.ok("workflow_list_profiles", app.args()), json::array());
  EXPECT_TRUE(app.ok("workflow_save_profile",
                     app.args({{"profileJson", R"({"id":"p1","name":"Writer","provider":"anthropic","model":"m",
                                                    "maxTokens":4096})"}}))
                  .is_null());
  const fs::path file = fs::path(app.sandbox()) / ".kestrune" / "profiles" / "p1.json";
  EXPECT_EQ(testing::WorkflowShell::read(file),
            "{\n  \"id\": \"p1\",\n  \"name\": \"Writer\",\n  \"provider\": \"anthropic\",\n  \"model\": \"m\",\n"
            "  \"maxTokens\": 4096\n}");
  app.box.write(".kestrune/profiles/bad.json", "[");
  EXPECT_EQ(app.ok("workflow_list_profiles", app.args()),
            json::parse(R"([{"id":"p1","name":"Writer","provider":"anthropic","model":"m","systemPrompt":null,
                             "temperature":null,"maxTokens":4096,"maxTurns":null,"tools":null}])"));
  EXPECT_TRUE(app.failure("workflow_save_profile", app.args({{"profileJson", "{}"}})).starts_with("Invalid JSON: "));
  EXPECT_TRUE(app.ok("workflow_delete_profile", app.args({{"profileId", "p1"}})).is_null());
  EXPECT_TRUE(app.ok("workflow_delete_profile", app.args({{"profileId", "p1"}})).is_null());
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(WorkflowFiles, AgentProfilesLoadedForARun) {
  auto step = [](json data) {
    return WorkflowNode{"s", "agentStep", "", 0, 0, json{{"data", std::move(data)}}, {}, {}, std::nullopt};
  };
  WorkflowDefinition wf{"w", "W", std::nullopt, {}, {}, 0, 0};
  const fs::path sandbox = app.box.path();
  EXPECT_TRUE(load_agent_profiles(sandbox, wf)->empty());
  app.box.write(".kestrune/profiles/p.json", R"({"id":"stored-other","name":"P","provider":"x","model":"m1"})");
  wf.nodes = {step({{"profileId", "p"}}), step({{"profileId", "p"}}), step({{"profileId", 5}}),
              step({{"profileId", ""}}), step(json::object()), step({{"profileId", "missing"}}),
              step({{"profileId", "a/b"}})};
  auto loaded = load_agent_profiles(sandbox, wf);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ(loaded->at("p").model, "m1");

  app.box.write(".kestrune/profiles/broken.json", "{oops");
  wf.nodes.push_back(step({{"profileId", "broken"}}));
  auto failed = load_agent_profiles(sandbox, wf);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("parse profile broken: ")) << failed.error();
}

}  // namespace
}  // namespace kestrune::commands::workflow

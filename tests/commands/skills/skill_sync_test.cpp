// The sync of the skill library against loopback fakes of xAI's management and Files interfaces.
#include "commands/skills/skill_sync.h"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/area_shell.h"
#include "commands/collections/collections.h"
#include "commands/skills/skills_command_table.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::skills {
namespace {

using fakes::Reply;
using nlohmann::json;

Skill make(std::string id, std::string name, std::vector<std::string> tags, std::optional<std::string> snippet,
           std::uint64_t created) {
  std::string description = "Does " + id;
  return {.id = std::move(id), .name = std::move(name), .description = std::move(description), .tags = std::move(tags),
          .example_prompt = "try it", .system_prompt_snippet = std::move(snippet), .profile_ids = {"p"},
          .created_at = created, .updated_at = 1};
}

TEST(SkillsMarkdown, Golden) {
  EXPECT_EQ(skills_markdown({}), "# Agent Skills Library\n\n");
  const auto text = skills_markdown({make("b", "Review", {"code", "git"}, "Be strict.\nCite lines.", 2),
                                     make("a", "Plain", {}, std::nullopt, 1)});
  EXPECT_EQ(text,
            "# Agent Skills Library\n\n"
            "## Review\n\nDoes b\n\n**Tags:** code, git\n\n**Example:** try it\n\n"
            "**System prompt snippet:**\n```\nBe strict.\nCite lines.\n```\n\n---\n\n"
            "## Plain\n\nDoes a\n\n**Tags:** \n\n**Example:** try it\n\n---\n\n");
}

class SkillSync : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_DATA_HOME", data_.path().string());
    saved_ = collections::endpoints();
    collections::set_endpoints({fake_.base_url() + "/v1", fake_.base_url() + "/mgmt/v1"});
    app_ = testing::make_area_shell({kCommands});
    auto& state = *app_.state;
    state.xai_api_key->set("xk-user");
    state.xai_management_key->set(std::nullopt);
    state.use_trellion->set(false);
  }
  void TearDown() override {
    runtime::wait_idle();
    collections::set_endpoints(saved_);
  }
  void save(const std::string& id, std::uint64_t created) {
    auto skill = make(id, "Skill " + id, {"t"}, std::nullopt, created);
    ASSERT_TRUE(app_.invoke("save_skill", {{"skill", json::parse(records::to_text(skill))}}).ok);
  }
  std::string refused() {
    auto reply = app_.invoke("sync_skills_to_collection");
    EXPECT_FALSE(reply.ok) << reply.json;
    return reply.ok ? "" : json::parse(reply.json).get<std::string>();
  }
  void documents(json listing) { fake_.on("GET", "/mgmt/v1/collections/col-1/documents", Reply::json(200, listing.dump())); }
  void upload_and_add() {
    fake_.on("POST", "/v1/files", Reply::json(200, R"({"id":"file-new","bytes":10})"));
    fake_.on("POST", "/mgmt/v1/collections/col-1/documents/file-new", Reply::json(200, "{}"));
  }

  testing::TempFolder data_;
  testing::ScopedEnv env_;
  fakes::FakeServer fake_;
  testing::AreaShell app_;
  collections::Endpoints saved_;
};

TEST_F(SkillSync, NothingIsSentWithoutSkillsOrTheUsersKey) {
  EXPECT_EQ(refused(), "No skills to sync");
  save("a", 1);
  app_.state->xai_api_key->set(std::nullopt);
  EXPECT_EQ(refused(), "API key not configured");
  app_.state->xai_api_key->set("xk-user");
  app_.state->tai_api_key->set("tai-key");
  app_.state->use_trellion->set(true);
  EXPECT_EQ(refused(), "API key not configured") << "the maker's key does not reach xAI's services";
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(SkillSync, FindsTheCollectionUploadsAddsAndRemovesOlderCopies) {
  save("old", 1);
  save("new", 5);
  fake_.on("GET", "/mgmt/v1/collections",
           Reply::json(200, R"({"collections":[{"name":"other","id":"x"},{"name":"agent-skills-library","id":"col-1"}]})"));
  upload_and_add();
  documents({{"documents",
              {{{"file_metadata", {{"file_id", "file-old"}, {"name", "skills-library.md"}}}},
               {{"file_metadata", {{"file_id", "file-new"}, {"name", "skills-library.md"}}}},
               {{"file_metadata", {{"file_id", "file-notes"}, {"name", "notes.md"}}}}}}});
  fake_.on("DELETE", "/mgmt/v1/collections/col-1/documents/file-old", Reply::json(204, ""));

  auto reply = app_.invoke("sync_skills_to_collection");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "col-1");

  std::vector<std::string> sent;
  for (const auto& request : fake_.requests()) {
    sent.push_back(request.method + " " + request.path);
    EXPECT_EQ(request.header("Authorization"), "Bearer xk-user") << request.path;
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"GET /mgmt/v1/collections", "POST /v1/files",
                                            "POST /mgmt/v1/collections/col-1/documents/file-new",
                                            "GET /mgmt/v1/collections/col-1/documents",
                                            "DELETE /mgmt/v1/collections/col-1/documents/file-old"}));
  const auto upload = fake_.requests_to("POST", "/v1/files").at(0);
  // The fake groups parts by name, so their order is read on the built form.
  const auto built = skills_upload_request({make("a", "A", {}, std::nullopt, 1)}, "k");
  ASSERT_EQ(built.form.size(), 2u);
  EXPECT_EQ(built.form[0].name, "purpose");
  EXPECT_EQ(built.form[0].data, "assistants");
  EXPECT_FALSE(built.form[0].filename);
  EXPECT_EQ(built.form[1].name, "file");
  EXPECT_EQ(built.form[1].filename, "skills-library.md");
  EXPECT_EQ(built.url, fake_.base_url() + "/v1/files") << "the setting's \"/v1\" is not doubled";
  const auto sent_file = std::ranges::find(upload.files, std::string("file"), &fakes::ReceivedFile::name);
  ASSERT_NE(sent_file, upload.files.end());
  EXPECT_EQ(sent_file->filename, "skills-library.md");
  EXPECT_EQ(sent_file->content_type, "text/markdown");
  EXPECT_TRUE(sent_file->content.starts_with("# Agent Skills Library\n\n## Skill new\n\n")) << "newest first";
}

TEST_F(SkillSync, MakesTheCollectionWhenTheFirstMatchHasNoId) {
  save("a", 1);
  fake_.on("GET", "/mgmt/v1/collections",
           Reply::json(200, R"({"collections":[{"name":"agent-skills-library"},{"name":"agent-skills-library","id":"late"}]})"));
  fake_.on("POST", "/mgmt/v1/collections", Reply::json(200, R"({"id":"col-1"})"));
  upload_and_add();
  documents({{"documents", json::array()}});
  auto reply = app_.invoke("sync_skills_to_collection");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "col-1");
  const auto created = fake_.requests_to("POST", "/mgmt/v1/collections");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(json::parse(created[0].body),
            (json{{"name", "agent-skills-library"}, {"description", "Auto-synced skills database for agent profiles"}}));
}

TEST_F(SkillSync, EachStepsFailureNamesItsStep) {
  save("a", 1);
  struct Case {
    std::vector<std::pair<std::string, Reply>> routes;
    std::string error;
  };
  const std::string none = R"({"collections":[]})";
  const std::vector<Case> cases = {
      {{{"GET /mgmt/v1/collections", Reply::json(401, "{}")}}, "Failed to list collections: HTTP 401 Unauthorized"},
      {{{"GET /mgmt/v1/collections", Reply::text(200, "not json")}}, "Failed to parse collections list: "},
      // Status and headers, then half the body and a closed connection: the read is the parse.
      {{{"GET /mgmt/v1/collections", Reply::json(200, none).cut()}}, "Failed to parse collections list: "},
      {{{"GET /mgmt/v1/collections", Reply::json(200, none)},
        {"POST /mgmt/v1/collections", Reply::json(200, R"({"id":"col-1"})").cut()}},
       "Failed to parse create response: "},
      {{{"GET /mgmt/v1/collections", Reply::json(200, "{}")}, {"POST /mgmt/v1/collections", Reply::json(200, "{}")}},
       "No collection ID in create response"},
      {{{"GET /mgmt/v1/collections", Reply::json(200, none)},
        {"POST /mgmt/v1/collections", Reply::json(200, R"({"id":"col-1"})")},
        {"POST /v1/files", Reply::json(200, R"({"name":"x"})")}},
       "No file ID in upload response"},
      {{{"GET /mgmt/v1/collections", Reply::json(200, R"({"collections":[{"name":"agent-skills-library","id":"col-1"}]})")},
        {"POST /v1/files", Reply::json(200, R"({"id":"file-new"})")},
        {"POST /mgmt/v1/collections/col-1/documents/file-new", Reply::json(403, "{}")}},
       "Failed to add file to collection: HTTP 403 Forbidden"},
  };
  for (const auto& c : cases) {
    fakes::FakeServer fake;
    collections::set_endpoints({fake.base_url() + "/v1", fake.base_url() + "/mgmt/v1"});
    for (const auto& [route, reply] : c.routes) {
      const auto space = route.find(' ');
      fake.on(route.substr(0, space), route.substr(space + 1), reply);
    }
    EXPECT_TRUE(refused().starts_with(c.error)) << c.error;
    if (c.error == "No collection ID in create response") {
      EXPECT_TRUE(fake.requests_to("POST", "/v1/files").empty());
    }
  }
}

// A page where JSON was expected says the step, its status and that the answer was not understood,
// never the parser's text.
TEST_F(SkillSync, APageWhereJsonWasExpectedIsNotUnderstood) {
  save("a", 1);
  const std::string page = "<!doctype html><html><body>Bad gateway</body></html>";
  struct Case {
    std::vector<std::pair<std::string, Reply>> routes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"GET /mgmt/v1/collections", Reply::text(200, page, "text/html")}},
       "Failed to parse collections list: 200 OK: the answer was not understood (an HTML page)"},
      {{{"GET /mgmt/v1/collections", Reply::text(200, "not json")}},
       "Failed to parse collections list: 200 OK: the answer was not understood (not JSON)"},
      {{{"GET /mgmt/v1/collections", Reply::json(200, R"({"collections":[]})")},
        {"POST /mgmt/v1/collections", Reply::text(201, page, "text/html")}},
       "Failed to parse create response: 201 Created: the answer was not understood (an HTML page)"},
      // JSON that is no object says nothing of the library's collection: no second one is made.
      {{{"GET /mgmt/v1/collections", Reply::json(200, "[]")}},
       "Failed to parse collections list: 200 OK: the answer was not understood (unexpected JSON)"},
      {{{"GET /mgmt/v1/collections", Reply::json(200, "null")}},
       "Failed to parse collections list: 200 OK: the answer was not understood (unexpected JSON)"},
  };
  for (const auto& c : cases) {
    fakes::FakeServer fake;
    collections::set_endpoints({fake.base_url() + "/v1", fake.base_url() + "/mgmt/v1"});
    for (const auto& [route, reply] : c.routes) {
      const auto space = route.find(' ');
      fake.on(route.substr(0, space), route.substr(space + 1), reply);
    }
    EXPECT_EQ(refused(), c.error);
  }
}

}  // namespace
}  // namespace kestrune::commands::skills

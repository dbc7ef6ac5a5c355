// The hosted skills client and its commands against a loopback fake of Anthropic's Skills
// interface, in its documented wire format.
#include "commands/hosted_skills/hosted_skills.h"

#include <fstream>

#include "commands/gallery/gallery_store.h"
#include "commands/hosted_skills/hosted_files.h"

#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/hosted_skills/hosted_skills_command_table.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::hosted_skills {
namespace {

using fakes::Reply;
using nlohmann::json;

class HostedSkills : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = api_base();
    set_api_base(fake_.base_url());
    app_ = testing::make_area_shell({kCommands});
    app_.state->anthropic_api_key->set("sk-ant-test");
  }
  void TearDown() override {
    runtime::wait_idle();
    set_api_base(saved_);
  }
  json ok(std::string_view command, json args = json::object()) {
    auto reply = app_.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  std::string refused(std::string_view command, json args = json::object()) {
    auto reply = app_.invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return reply.ok ? "" : json::parse(reply.json).get<std::string>();
  }

  fakes::FakeServer fake_;
  testing::AreaShell app_;
  std::string saved_;
};

TEST_F(HostedSkills, NoKeyNoRequest) {
  for (const auto& key : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    app_.state->anthropic_api_key->set(key);
    EXPECT_EQ(refused("anthropic_skill_list"), "Anthropic API key not configured");
    EXPECT_EQ(refused("anthropic_skill_delete", {{"skillId", "s"}}), "Anthropic API key not configured");
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(HostedSkills, ListGetAndVersionsReadTheReplyLeniently) {
  fake_.on("GET", "/v1/skills",
           Reply::json(200, R"({"skills":[{"id":"sk_1","display_title":"Deck","source":"anthropic",
                                 "latest_version":"v2"},{"id":"sk_2"},7]})"));
  EXPECT_EQ(ok("anthropic_skill_list", {{"source", ""}}),
            json::parse(R"([{"id":"sk_1","displayTitle":"Deck","source":"anthropic","latestVersion":"v2"},
                            {"id":"sk_2","displayTitle":"","source":"custom","latestVersion":null},
                            {"id":"","displayTitle":"","source":"custom","latestVersion":null}])"));
  const auto sent = fake_.requests().at(0);
  EXPECT_EQ(sent.target, "/v1/skills") << "an empty filter sends no query";
  EXPECT_EQ(sent.header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(sent.header("anthropic-beta"), "skills-2025-10-02");
  // The fake keeps headers by name, so their order is read on the built request.
  const auto built = provider_request("GET", "u", "k", kFilesBeta);
  std::vector<std::string> names;
  for (const auto& header : built.headers) names.push_back(header.name + "=" + header.value);
  EXPECT_EQ(names, (std::vector<std::string>{"x-api-key=k", "anthropic-version=2023-06-01",
                                             "anthropic-beta=files-api-2025-04-14"}));

  ok("anthropic_skill_list", {{"source", "a b&c"}});
  EXPECT_EQ(fake_.requests().at(1).target, "/v1/skills?source=a%20b%26c");

  fake_.on("GET", "/v1/skills/a%2Fb", Reply::json(200, R"({"id":"a/b","display_title":"Slashed"})"));
  EXPECT_EQ(ok("anthropic_skill_get", {{"skillId", "a/b"}})["displayTitle"], "Slashed");

  fake_.on("GET", "/v1/skills/sk_1/versions",
           Reply::json(200, R"({"versions":[{"version":"v1","created_at":1759000000},{"version":"v2",
                                 "created_at":"2025-10-01"},{"version":"v3","created_at":-1},
                                 {"version":"v4","created_at":1.5},{"version":5}]})"));
  EXPECT_EQ(ok("anthropic_skill_list_versions", {{"skillId", "sk_1"}}),
            json::parse(R"([{"version":"v1","createdAt":1759000000},{"version":"v2","createdAt":null},
                            {"version":"v3","createdAt":null},{"version":"v4","createdAt":null},
                            {"version":"","createdAt":null}])"));

  // Replies without their arrays are empty lists.
  for (const auto& body : {"{}", R"({"skills":{}})", "[1,2]", R"("text")"}) {
    fakes::FakeServer fake;
    set_api_base(fake.base_url());
    fake.on("GET", "/v1/skills", Reply::json(200, body));
    fake.on("GET", "/v1/skills/x/versions", Reply::json(200, body));
    EXPECT_EQ(ok("anthropic_skill_list"), json::array()) << body;
    EXPECT_EQ(ok("anthropic_skill_list_versions", {{"skillId", "x"}}), json::array()) << body;
  }
}

// An error object under a 200 is the road's error, never an empty list, with the key it echoes
// hidden; a delete, which reads no body, still stands.
TEST_F(HostedSkills, AnErrorObjectUnderATwoHundredIsTheError) {
  const std::string body = R"({"type":"error","error":{"type":"authentication_error","message":"bad key sk-ant-test"}})";
  fake_.on("GET", "/v1/skills", Reply::json(200, body));
  fake_.on("GET", "/v1/skills/x/versions", Reply::json(200, body));
  fake_.on("GET", "/v1/skills/x", Reply::json(200, R"({"error":"overloaded"})"));
  fake_.on("DELETE", "/v1/skills/x", Reply::json(200, body));
  EXPECT_EQ(refused("anthropic_skill_list"), "Skills API error 200 OK: bad key ***");
  EXPECT_EQ(refused("anthropic_skill_list_versions", {{"skillId", "x"}}), "Skills API error 200 OK: bad key ***");
  EXPECT_EQ(refused("anthropic_skill_get", {{"skillId", "x"}}), "Skills API error 200 OK: overloaded");
  EXPECT_TRUE(ok("anthropic_skill_delete", {{"skillId", "x"}}).is_null());
  // An answer whose "error" is null or empty is an answer.
  fake_.on("GET", "/v1/skills", Reply::json(200, R"({"skills":[{"id":"s"}],"error":null})"));
  EXPECT_EQ(ok("anthropic_skill_list").size(), 1u);
}

TEST_F(HostedSkills, CreateSendsTheFilesAsTheirBytes) {
  fake_.on("POST", "/v1/skills", Reply::json(200, R"({"id":"sk_9","display_title":"Deck","latest_version":"v1"})"));
  const json files = json::array({{{"path", "deck/SKILL.md"}, {"content", {35, 32, 0xC3, 0xA9}}},
                                  json::array({"deck/run.py", {112}})});
  auto created = ok("anthropic_skill_create", {{"displayTitle", "Deck"}, {"files", files}});
  EXPECT_EQ(created["id"], "sk_9");
  const auto sent = fake_.requests_to("POST", "/v1/skills").at(0);
  std::vector<std::string> parts;
  for (const auto& file : sent.files) parts.push_back(file.name + ":" + file.filename + ":" + file.content);
  EXPECT_NE(std::ranges::find(parts, std::string("files[]:deck/SKILL.md:# \xC3\xA9")), parts.end());
  EXPECT_NE(std::ranges::find(parts, std::string("files[]:deck/run.py:p")), parts.end());

  // Part order on the built form: the title first, then the files in the order given.
  const auto form = upload_form("Deck", {{"a", {1}}, {"b", {}}});
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[0].name, "display_title");
  EXPECT_FALSE(form[0].content_type);
  EXPECT_EQ(form[1].filename, "a");
  EXPECT_EQ(form[1].content_type, "application/octet-stream");
  EXPECT_EQ(form[2].filename, "b");
  EXPECT_EQ(upload_form(std::nullopt, {}).size(), 0u);

  fake_.on("POST", "/v1/skills/sk_9/versions", Reply::json(200, R"({"version":"v2","created_at":12})"));
  EXPECT_EQ(ok("anthropic_skill_create_version", {{"skillId", "sk_9"}, {"files", json::array()}}),
            json::parse(R"({"version":"v2","createdAt":12})"));

  // Content as text is not bytes.
  EXPECT_EQ(refused("anthropic_skill_create",
                    {{"displayTitle", "D"}, {"files", json::array({{{"path", "a"}, {"content", "aGk="}}})}}),
            "invalid args `files` for command `anthropic_skill_create`: invalid type: string \"aGk=\", expected a "
            "sequence");
}

TEST_F(HostedSkills, DeletesAndErrors) {
  fake_.on("DELETE", "/v1/skills/sk_1", Reply::text(204, ""));
  fake_.on("DELETE", "/v1/skills/sk_1/versions/v%201", Reply::text(204, ""));
  EXPECT_TRUE(ok("anthropic_skill_delete", {{"skillId", "sk_1"}}).is_null());
  EXPECT_TRUE(ok("anthropic_skill_delete_version", {{"skillId", "sk_1"}, {"version", "v 1"}}).is_null());

  fake_.on("GET", "/v1/skills/empty", Reply::text(204, ""));
  EXPECT_TRUE(refused("anthropic_skill_get", {{"skillId", "empty"}}).starts_with("Failed to parse skill: "));

  // Status and headers, then half the body and a closed connection: a delete reads no body, a
  // get fails at its decoding, a refusal shows what could be read.
  fake_.on("DELETE", "/v1/skills/sk_2", Reply::json(200, R"({"deleted":true})").cut());
  EXPECT_TRUE(ok("anthropic_skill_delete", {{"skillId", "sk_2"}}).is_null());
  fake_.on("GET", "/v1/skills/cut", {Reply::json(200, R"({"id":"cut","display_title":"Cut"})").cut(),
                                     Reply::text(500, "went wrong").cut()});
  EXPECT_TRUE(refused("anthropic_skill_get", {{"skillId", "cut"}}).starts_with("Failed to parse skill: "));
  EXPECT_EQ(refused("anthropic_skill_get", {{"skillId", "cut"}}), "Skills API error 500 Internal Server Error: ");

  // A two-byte character straddling byte 500 is left out whole.
  const std::string long_body = std::string(499, 'x') + "\xC3\xA9" + std::string(50, 'y');
  fake_.on("GET", "/v1/skills/gone", Reply::text(404, long_body));
  EXPECT_EQ(refused("anthropic_skill_get", {{"skillId", "gone"}}),
            "Skills API error 404 Not Found: " + std::string(499, 'x'));
  fake_.on("GET", "/v1/skills/odd", Reply::text(599, "why"));
  EXPECT_EQ(refused("anthropic_skill_get", {{"skillId", "odd"}}), "Skills API error 599 <unknown status code>: why");
  // The key the request carried, echoed, is hidden before the body is cut.
  fake_.on("GET", "/v1/skills/echo", Reply::json(401, R"({"error":{"message":"invalid x-api-key sk-ant-test"}})"));
  EXPECT_EQ(refused("anthropic_skill_get", {{"skillId", "echo"}}),
            R"(Skills API error 401 Unauthorized: {"error":{"message":"invalid x-api-key ***"}})");

  set_api_base("http://127.0.0.1:1");
  EXPECT_TRUE(refused("anthropic_skill_list").starts_with("Skills API request failed: "));
}

TEST(HostedFileNames, FormatAndTitle) {
  struct Case {
    std::string filename, format, title;
  };
  const std::vector<Case> cases = {
      {"report.pdf", "pdf", "report"},       {"report.PDF", "pdf", "report.PDF"}, {"data.xls", "xlsx", "data.xls"},
      {"deck.pptx", "pptx", "deck"},         {"notes.DOC", "docx", "notes.DOC"},  {"t.csv.csv", "csv", "t"},
      {".txt.txt", "txt", ""},               {"pdf", "pdf", "pdf"},               {"archive.tar.gz", "bin", "archive.tar.gz"},
      {"noext", "bin", "noext"},             {"a.", "bin", "a."},                 {"x.docx", "docx", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_format(c.filename), c.format) << c.filename;
    EXPECT_EQ(file_title(c.filename, file_format(c.filename)), c.title) << c.filename;
  }
}

class HostedFileDownload : public HostedSkills {
 protected:
  void SetUp() override {
    env_.set("XDG_DATA_HOME", data_.path().string());
    HostedSkills::SetUp();
  }
  testing::TempFolder data_;
  testing::ScopedEnv env_;
};

TEST_F(HostedFileDownload, StoresTheBytesAndOneDocumentEntry) {
  const std::string bytes("%PDF-1.7\0\xff binary", 17);
  fake_.on("GET", "/v1/files/file%2F1/content", Reply::text(200, bytes, "application/pdf"));
  const auto reply =
      app_.invoke("anthropic_file_download_to_gallery", {{"fileId", "file/1"}, {"filename", "Q3 report.pdf"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_TRUE(reply.json.starts_with(R"({"galleryId":")")) << reply.json;
  const auto answer = json::parse(reply.json);
  EXPECT_EQ(fake_.requests().at(0).header("anthropic-beta"), "files-api-2025-04-14");
  const std::string path = answer["filePath"];
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  const auto stored = std::filesystem::path(path).filename().string();
  EXPECT_TRUE(stored.ends_with(".pdf") && stored.size() == 40) << stored;

  const auto items = gallery::list_items(app_.shell->app());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, answer["galleryId"]);
  EXPECT_NE(items[0].id + ".pdf", stored) << "the entry's id is not the file's";
  EXPECT_EQ(items[0].media_type, "document");
  EXPECT_EQ(items[0].prompt, "Q3 report");
  EXPECT_EQ(items[0].provider, "anthropic");
  EXPECT_EQ(items[0].model, "skills");
  EXPECT_EQ(items[0].file_size, bytes.size());
}

TEST_F(HostedFileDownload, RefusalsLeaveNothingBehind) {
  fake_.on("GET", "/v1/files/gone/content", Reply::text(404, std::string(600, 'e')));
  EXPECT_EQ(refused("anthropic_file_download_to_gallery", {{"fileId", "gone"}, {"filename", "a.pdf"}}),
            "Files API error 404 Not Found: " + std::string(500, 'e'));
  Reply cut = Reply::text(200, std::string(4096, 'b'));
  cut.drop = true;
  fake_.on("GET", "/v1/files/cut/content", cut);
  EXPECT_TRUE(refused("anthropic_file_download_to_gallery", {{"fileId", "cut"}, {"filename", "a.pdf"}})
                  .starts_with("Failed to read file bytes: "));
  const auto media = data_.path() / "com.trellion.kestrune";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(media)) {
    EXPECT_FALSE(entry.path().parent_path().filename() == "media") << "left behind: " << entry.path();
  }
  EXPECT_TRUE(gallery::list_items(app_.shell->app()).empty());
  app_.state->anthropic_api_key->set(std::nullopt);
  EXPECT_EQ(refused("anthropic_file_download_to_gallery", {{"fileId", "x"}, {"filename", "a.pdf"}}),
            "Anthropic API key not configured");
}

}  // namespace
}  // namespace kestrune::commands::hosted_skills

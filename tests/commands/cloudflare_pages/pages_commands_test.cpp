// The Pages commands and the site scaffolds through a headless application with the stored
// Cloudflare credentials, against a loopback Cloudflare API v4.
#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/cloudflare_pages/pages_command_table.h"
#include "commands/cloudflare_pages/pages_records.h"
#include "fakes/fake_server.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

const std::string kProjects = "/client/v4/accounts/acct/pages/projects";

struct PagesApp {
  explicit PagesApp(const fakes::FakeServer& cf) {
    env.set("KESTRUNE_CLOUDFLARE_BASE_URL", cf.base_url() + "/client/v4");
    app = testing::make_area_shell({kCommands});
    app.state->cloudflare_api_token->set("cf-token");
    app.state->cloudflare_account_id->set("acct");
  }
  testing::ScopedEnv env;
  testing::AreaShell app;
};

TEST(PagesCommands, ProjectsAndDeploymentsThroughTheStoredCredentials) {
  fakes::FakeServer cf;
  cf.on("GET", kProjects, fakes::Reply::json(200, R"({"success":true,"result":[]})"));
  cf.on("POST", kProjects, fakes::Reply::json(200, R"({"success":true,"result":{"name":"blog","subdomain":"blog"}})"));
  cf.on("DELETE", kProjects + "/blog", fakes::Reply::json(200, R"({"success":true,"result":null})"));
  cf.on("GET", kProjects + "/blog/deployments",
        fakes::Reply::json(200, R"({"result":[{"id":"d1","url":"https://d1"},{"url":"no id"}]})"));
  PagesApp pages(cf);
  auto& app = pages.app;

  EXPECT_EQ(app.invoke("cf_pages_verify").json, "0");
  EXPECT_EQ(app.invoke("cf_pages_list_projects").json, "[]");
  const auto created = app.invoke("cf_pages_create_project", {{"name", "blog"}, {"branch", nullptr}});
  EXPECT_TRUE(created.ok) << created.json;
  EXPECT_EQ(created.json, R"({"name":"blog","subdomain":"blog","domains":[],"productionBranch":"main","createdOn":null})");
  (void)app.invoke("cf_pages_create_project", {{"name", "blog"}, {"branch", ""}});
  const auto posted = cf.requests_to("POST", kProjects);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(posted[0].body)["production_branch"], "main");
  EXPECT_EQ(nlohmann::json::parse(posted[1].body)["production_branch"], "");
  const auto deleted = app.invoke("cf_pages_delete_project", {{"name", "blog"}});
  EXPECT_TRUE(deleted.ok);
  EXPECT_EQ(deleted.json, "null");
  EXPECT_EQ(app.invoke("cf_pages_list_deployments", {{"projectName", "blog"}}).json,
            R"([{"id":"d1","url":"https://d1","environment":"","deploymentTrigger":null,"createdOn":null,)"
            R"("modifiedOn":null,"latestStage":null}])");
  EXPECT_FALSE(app.invoke("cf_pages_create_project", {{"branch", "main"}}).ok);
}

// An answer that says it failed under a 200 is that failure on the page, not an empty list, and
// the token it echoes is hidden.
TEST(PagesCommands, AFailedListAnswerIsItsErrorWithTheTokenHidden) {
  fakes::FakeServer cf;
  cf.on("GET", kProjects,
        fakes::Reply::json(200, R"({"success":false,"errors":[{"code":10000,"message":"Authentication error for cf-token"}],)"
                                R"("messages":[],"result":[]})"));
  PagesApp pages(cf);
  const auto listed = pages.app.invoke("cf_pages_list_projects");
  EXPECT_FALSE(listed.ok);
  EXPECT_EQ(listed.json, nlohmann::json("Cloudflare API error (200 OK): Authentication error for ***").dump());
  const auto verified = pages.app.invoke("cf_pages_verify");
  EXPECT_FALSE(verified.ok);
  EXPECT_EQ(verified.json.find("cf-token"), std::string::npos) << verified.json;
}

TEST(PagesCommands, DeployChecksTheFolderAfterTheCredentials) {
  fakes::FakeServer cf;
  cf.on("GET", kProjects, fakes::Reply::json(200, R"({"result":[{"name":"site"}]})"));
  cf.on("GET", kProjects + "/site/upload-token", fakes::Reply::json(200, R"({"result":{"jwt":"j"}})"));
  cf.on("POST", "/client/v4/pages/assets/check-missing", fakes::Reply::json(200, R"({"result":[]})"));
  cf.on("POST", "/client/v4/pages/assets/upsert-hashes", fakes::Reply::json(200, R"({"success":true})"));
  cf.on("POST", kProjects + "/site/deployments",
        fakes::Reply::json(200, R"({"result":{"id":"dep","url":"https://dep.site.pages.dev"}})"));
  PagesApp pages(cf);
  auto& app = pages.app;
  testing::TempFolder site;
  const auto file = site.write("index.html", "<p>hi</p>");
  std::filesystem::create_directory_symlink(site.path(), site.path().string() + "-link");

  const auto not_folder = app.invoke("cf_pages_deploy", {{"projectName", "site"}, {"directory", file.string()}});
  EXPECT_EQ(not_folder.json, nlohmann::json("Not a directory: " + file.string()).dump());
  EXPECT_EQ(app.invoke("cf_pages_deploy", {{"projectName", "site"}, {"directory", "no/such dir"}}).json,
            R"("Not a directory: no/such dir")");
  EXPECT_TRUE(cf.requests().empty());
  const auto deployed =
      app.invoke("cf_pages_deploy", {{"projectName", "site"}, {"directory", site.str() + "-link"}});
  EXPECT_TRUE(deployed.ok) << deployed.json;
  EXPECT_EQ(nlohmann::json::parse(deployed.json)["id"], "dep");
  std::filesystem::remove(site.path().string() + "-link");

  app.state->cloudflare_account_id->set(std::nullopt);
  EXPECT_EQ(app.invoke("cf_pages_deploy", {{"projectName", "site"}, {"directory", "no/such dir"}}).json,
            R"("Cloudflare Account ID not configured. Add it in Settings.")");
  app.state->cloudflare_api_token->set(std::nullopt);
  for (const auto* command : {"cf_pages_verify", "cf_pages_list_projects"})
    EXPECT_EQ(app.invoke(command).json, R"("Cloudflare API token not configured. Add it in Settings.")") << command;
}

// The deploy answers what it did not send and why; the user may ask for the secret-named files,
// all of them or one listed file at a time.
TEST(PagesCommands, DeployListsWhatWasNotSent) {
  fakes::FakeServer cf;
  cf.on("GET", kProjects, fakes::Reply::json(200, R"({"result":[{"name":"site"}]})"));
  cf.on("GET", kProjects + "/site/upload-token", fakes::Reply::json(200, R"({"result":{"jwt":"j"}})"));
  cf.on("POST", "/client/v4/pages/assets/check-missing", fakes::Reply::json(200, R"({"result":[]})"));
  cf.on("POST", "/client/v4/pages/assets/upsert-hashes", fakes::Reply::json(200, R"({"success":true})"));
  cf.on("POST", kProjects + "/site/deployments",
        fakes::Reply::json(200, R"({"result":{"id":"dep","url":"https://dep.site.pages.dev"}})"));
  PagesApp pages(cf);
  auto& app = pages.app;
  testing::TempFolder site;
  testing::TempFolder outside;
  site.write("index.html", "<p>hi</p>");
  site.write(".env", "KEY=1");
  const auto key = outside.write("id_ed25519", "PRIVATE");
  std::filesystem::create_symlink(key, site.path() / "key.txt");
  // Credential files whatever their case, and a file whose two names are both the site's.
  site.write("sub/.netrc", "machine x login y password z");
  site.write("Server.KEY", "key");
  site.write("a.html", "<p>a</p>");
  site.write("notes.txt", "token ghp_R7ta9Kx2LmQ4vB8nZc1WfY6pHs3Dj0Eg5UoN\n");
  std::filesystem::create_hard_link(site.path() / "a.html", site.path() / "sub" / "a.html");
  struct Case {
    nlohmann::json include;
    nlohmann::json include_files;
    std::vector<std::string> manifest;
    std::vector<std::string> left_out;
  };
  const std::vector<std::string> secrets = {"/.env", "/Server.KEY", "/notes.txt", "/sub/.netrc"};
  const std::vector<std::string> sent = {"/a.html", "/index.html", "/sub/a.html"};
  for (const auto& c : std::vector<Case>{
           {nullptr, nullptr, sent, secrets},
           {false, nullptr, sent, secrets},
           {true, nullptr, {"/.env", "/Server.KEY", "/a.html", "/index.html", "/notes.txt", "/sub/.netrc", "/sub/a.html"},
            {}},
           // One listed file, by name or by what it holds; a path nobody listed changes nothing.
           {nullptr, {"/sub/.netrc"}, {"/a.html", "/index.html", "/sub/.netrc", "/sub/a.html"},
            {"/.env", "/Server.KEY", "/notes.txt"}},
           {false, {"/notes.txt", "/no/such.txt", "sub/.netrc"}, {"/a.html", "/index.html", "/notes.txt", "/sub/a.html"},
            {"/.env", "/Server.KEY", "/sub/.netrc"}},
           {nullptr, nlohmann::json::array(), sent, secrets},
       }) {
    nlohmann::json args = {{"projectName", "site"}, {"directory", site.str()}};
    if (!c.include.is_null()) args["includeSecretFiles"] = c.include;
    if (!c.include_files.is_null()) args["includeFiles"] = c.include_files;
    const auto deployed = app.invoke("cf_pages_deploy", args);
    ASSERT_TRUE(deployed.ok) << deployed.json;
    const auto answer = nlohmann::json::parse(deployed.json);
    EXPECT_EQ(answer["id"], "dep");
    EXPECT_EQ(answer["skippedFiles"], nlohmann::json({"/key.txt"}));
    auto left_out = answer["leftOutFiles"].get<std::vector<std::string>>();
    std::ranges::sort(left_out);
    EXPECT_EQ(left_out, c.left_out);
    nlohmann::json reasons = nlohmann::json::object();
    for (const auto& path : c.left_out)
      reasons[path] = path == "/notes.txt" ? "holds a GitHub token" : "is named like a secret file";
    EXPECT_EQ(answer["leftOutReasons"], reasons);
    const auto created = cf.requests_to("POST", kProjects + "/site/deployments");
    ASSERT_FALSE(created.empty());
    std::vector<std::string> manifest;
    for (const auto& part : created.back().files)
      if (part.name == "manifest") {
        const auto listed = nlohmann::json::parse(part.content);
        for (const auto& [path, hash] : listed.items()) manifest.push_back(path);
      }
    EXPECT_EQ(manifest, c.manifest) << c.include << c.include_files;
  }
  // An answer of the older form, without the two lists, still reads.
  auto old = records::from_json<CfSiteDeployment>(nlohmann::json{{"id", "d"}, {"url", "u"}});
  ASSERT_TRUE(old) << old.error();
  EXPECT_TRUE(old->skipped_files.empty() && old->left_out_files.empty() && old->left_out_reasons.empty());
}

TEST(PagesCommands, TemplatesAndScaffolds) {
  fakes::FakeServer cf;
  PagesApp pages(cf);
  auto& app = pages.app;
  const auto templates = nlohmann::json::parse(app.invoke("cf_pages_list_templates").json);
  ASSERT_EQ(templates.size(), 4u);
  EXPECT_EQ(templates[0]["id"], "portfolio-minimal");
  EXPECT_EQ(templates[0]["customizableFields"][0],
            (nlohmann::json{{"key", "site_title"}, {"label", "Site Title"}, {"fieldType", "text"},
                            {"defaultValue", "My Portfolio"}}));

  testing::TempFolder out;
  const auto written = app.invoke("cf_pages_scaffold", {{"templateId", "blog-simple"},
                                                        {"customizations", nlohmann::json::object()},
                                                        {"outputDir", out.str()}});
  ASSERT_TRUE(written.ok) << written.json;
  EXPECT_EQ(nlohmann::json::parse(written.json).size(), 2u);
  std::ifstream page(out.path() / "index.html");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(page), {}).find("My Blog"), std::string::npos);

  const auto unknown = app.invoke("cf_pages_scaffold", {{"templateId", "portfolio"},
                                                        {"customizations", nlohmann::json::object()},
                                                        {"outputDir", (out.path() / "x").string()}});
  EXPECT_EQ(unknown.json, R"("Unknown template: portfolio")");
  EXPECT_FALSE(std::filesystem::exists(out.path() / "x"));
  const auto mistyped = app.invoke("cf_pages_scaffold", {{"templateId", "blog-simple"},
                                                         {"customizations", {{"site_title", 3}}},
                                                         {"outputDir", out.str()}});
  EXPECT_FALSE(mistyped.ok);
  EXPECT_NE(mistyped.json.find("invalid args `customizations` for command `cf_pages_scaffold`"), std::string::npos)
      << mistyped.json;
}

}  // namespace
}  // namespace kestrune::commands::cloudflare_pages

// The website tools: the template catalogue and its pages, scaffolding and site changes in
// temporary projects, and the Cloudflare Pages calls against a loopback Cloudflare API v4.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "commands/cloudflare_pages/site_agent_tools.h"
#include "commands/cloudflare_pages/site_templates.h"
#include "fakes/fake_server.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools::site {
// The site templates belong to the Cloudflare Pages area.
using namespace cloudflare_pages;

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(SiteTemplates, CataloguePagesAndPlaceholders) {
  const auto catalogue = site_templates();
  ASSERT_EQ(catalogue.size(), 4u);
  EXPECT_EQ(catalogue[0].id, "portfolio-minimal");
  EXPECT_EQ(catalogue[3].id, "restaurant-menu");
  for (const auto& entry : catalogue) {
    const std::string index(site_page_text(entry.id, "index.html"));
    const std::string styles(site_page_text(entry.id, "styles.css"));
    SCOPED_TRACE(entry.id);
    EXPECT_TRUE(index.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"));
    EXPECT_TRUE(index.ends_with("\n</body></html>"));
    EXPECT_NE(index.find("<link rel=\"stylesheet\" href=\"styles.css\">"), std::string::npos);
    EXPECT_NE(index.find("<p>&copy; 2026 "), std::string::npos);
    EXPECT_TRUE(styles.starts_with("*{margin:0;padding:0;box-sizing:border-box}\n:root{--primary:{{primary_color}};"));
    EXPECT_EQ(occurrences(styles, "{{"), 1u);
    EXPECT_EQ(occurrences(index, "{{primary_color}}"), 0u);
    // Every placeholder names a field and every field but the colour shows on the page.
    const std::regex placeholder(R"(\{\{([a-z_]+)\}\})");
    for (std::sregex_iterator it(index.begin(), index.end(), placeholder), end; it != end; ++it) {
      const auto key = (*it)[1].str();
      EXPECT_TRUE(std::ranges::any_of(entry.customizable_fields, [&](const auto& f) { return f.key == key; })) << key;
    }
    for (const auto& field : entry.customizable_fields) {
      if (field.key != "primary_color") {
        EXPECT_NE(index.find("{{" + field.key + "}}"), std::string::npos) << field.key;
      }
    }
    EXPECT_EQ(index.find("<script"), std::string::npos);
  }
  EXPECT_EQ(occurrences(std::string(site_page_text("restaurant-menu", "index.html")), "{{site_title}}"), 5u);
  EXPECT_EQ(occurrences(std::string(site_page_text("landing-saas", "index.html")), "{{cta_text}}"), 3u);
  EXPECT_EQ(records::to_text(catalogue[2].customizable_fields[0]),
            R"({"key":"site_title","label":"Blog Title","fieldType":"text","defaultValue":"My Blog"})");
  EXPECT_EQ(describe_template_fields(catalogue[3].customizable_fields),
            (std::vector<std::string>{"site_title(text)", "hero_title(text)", "address(text)", "phone(text)",
                                      "primary_color(color)"}));
}

TEST(SiteTemplates, ScaffoldFillsEscapesAndRefusesUnknownIds) {
  testing::TempFolder project;
  const auto blog = project.path() / "deep" / "blog";
  EXPECT_EQ(scaffold_site("blog-simple", {{"cta_text", "ignored"}}, blog),
            (std::vector<std::string>{"index.html", "styles.css"}));
  const auto index = read(blog / "index.html");
  EXPECT_NE(index.find("<title>My Blog</title>"), std::string::npos);
  EXPECT_NE(read(blog / "styles.css").find("--primary:#f59e0b;"), std::string::npos);
  EXPECT_EQ(index.find("{{"), std::string::npos);

  const auto folio = project.path() / "folio";
  ASSERT_TRUE(scaffold_site("portfolio-minimal", {{"site_title", "<b>Me</b>"}, {"email", ""}}, folio));
  const auto page = read(folio / "index.html");
  EXPECT_EQ(occurrences(page, "&lt;b&gt;Me&lt;/b&gt;"), 3u);
  EXPECT_NE(page.find("Hi, I&#39;m Alex"), std::string::npos);
  EXPECT_NE(page.find("Full-Stack Developer &amp; Designer"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"mailto:\"></a>"), std::string::npos);  // an empty value stays empty

  for (const std::string id : {"Blog-Simple", "blog"}) {
    EXPECT_EQ(scaffold_site(id, {}, project.path() / "none"), std::unexpected("Unknown template: " + id));
  }
  EXPECT_FALSE(fs::exists(project.path() / "none"));
  EXPECT_EQ(escape_html(R"(a&b<c>"d"'e')"), "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;");
}

// A link planted where a page goes is refused, whether its target exists or not.
TEST(SiteTemplates, ScaffoldNeverWritesThroughALink) {
  testing::TempFolder project, outside;
  const auto victim = outside.write("victim.txt", "keep me");
  const auto dangling = outside.path() / "planted.txt";
  const struct {
    std::string page;
    fs::path target;
  } cases[] = {{"index.html", victim}, {"styles.css", victim}, {"index.html", dangling}};
  for (const auto& c : cases) {
    const auto site = project.path() / ("site-" + c.page + "-" + c.target.filename().string());
    fs::create_directories(site);
    fs::create_symlink(c.target, site / c.page);
    const auto written = scaffold_site("blog-simple", {}, site);
    ASSERT_FALSE(written) << c.page;
    EXPECT_TRUE(written.error().starts_with("Failed to write " + (site / c.page).string() + ": ")) << written.error();
  }
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_FALSE(fs::exists(dangling));
}

TEST(SiteTemplates, ChangesReachTextFilesOnly) {
  testing::TempFolder project;
  const auto blog = project.path() / "blog";
  ASSERT_TRUE(scaffold_site("blog-simple", {}, blog));
  const std::string png("\x89PNG\r\n\x1a\n\xff\xfeMy Blog", 18);
  project.write("blog/img/logo.png", png);
  project.write("outside.txt", "My Blog");
  project.write("blog/.git/config", "[user]\n\tname = My Blog\n");  // the site's own repository is no page
  project.write("blog/drafts/.Git/description", "My Blog");
  fs::create_directory_symlink(project.path(), blog / "loop");  // neither followed nor looped over
  const auto changed = apply_site_changes(blog, {{"My Blog", "Field Notes"}, {"", "x"}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, (std::vector<std::string>{(blog / "index.html").string()}));
  EXPECT_EQ(occurrences(read(blog / "index.html"), "Field Notes"), 2u);
  EXPECT_EQ(read(blog / "img/logo.png"), png);
  EXPECT_EQ(read(project.path() / "outside.txt"), "My Blog");
  EXPECT_EQ(read(blog / ".git/config"), "[user]\n\tname = My Blog\n");
  EXPECT_EQ(read(blog / "drafts/.Git/description"), "My Blog");
  EXPECT_EQ(apply_site_changes(blog, {{"My Blog", "Field Notes"}}), std::vector<std::string>{});
  EXPECT_FALSE(apply_site_changes(project.path() / "missing", {}));
  EXPECT_EQ(collect_string_members(nlohmann::json{{"a", "1"}, {"b", 2}, {"c", nullptr}, {"d", {1}}}),
            (TextMap{{"a", "1"}}));
  EXPECT_TRUE(collect_string_members(nlohmann::json("text")).empty());
}

CloudflareSettings settings_for(const fakes::FakeServer& server) {
  CloudflareSettings settings;
  settings.api_token = [] { return std::optional<std::string>("cf-token"); };
  settings.account_id = [] { return std::optional<std::string>("acct"); };
  settings.api_base = server.base_url() + "/client/v4";
  return settings;
}

TEST(CloudflareSiteTools, LocalToolsAndTheirRefusals) {
  testing::TempFolder project;
  const auto box = project.str();
  const CloudflareSettings none;
  const auto run = [&](std::string_view name, const nlohmann::json& arguments) {
    return cloudflare_site_tools(name, arguments, box, none);
  };
  EXPECT_EQ(run("cf_unknown", {}), "Unknown Cloudflare tool: cf_unknown");
  EXPECT_EQ(run("cf_", {}), "Unknown Cloudflare tool: cf_");
  EXPECT_TRUE(
      run("cf_list_templates", {})
          .starts_with(
              "Available website templates:\n\n\u2022 Minimal Portfolio (portfolio-minimal)\n  Clean single-page"));
  EXPECT_NE(run("cf_list_templates", {})
                .find("  Fields: site_title(text), site_tagline(text), author_name(text), "
                      "primary_color(color)\n\n"),
            std::string::npos);
  EXPECT_EQ(run("cf_scaffold_site", {}), "Missing required parameter: template_id");
  EXPECT_EQ(run("cf_scaffold_site", {{"template_id", "blog-simple"}}), "Missing required parameter: project_name");
  const auto site = project.path() / "sites" / "notes";
  EXPECT_EQ(
      run("cf_scaffold_site", {{"template_id", "blog-simple"},
                               {"project_name", "notes"},
                               {"customizations", {{"site_title", "Log"}, {"author_name", 7}}}}),
      "Site scaffolded from 'blog-simple' template at: " + site.string() + "\nCreated 2 files: index.html, styles.css");
  EXPECT_NE(read(site / "index.html").find("by Alex Smith"), std::string::npos);
  EXPECT_EQ(run("cf_scaffold_site", {{"template_id", "nope"}, {"project_name", "x"}}),
            "Scaffold failed: Unknown template: nope");
  for (const char* hostile : {"../escape", "/tmp/escape", "a/b", ".."}) {
    EXPECT_EQ(run("cf_scaffold_site", {{"template_id", "blog-simple"}, {"project_name", hostile}}),
              "Error: can only modify files within the sandbox.")
        << hostile;
  }
  EXPECT_FALSE(fs::exists(project.path() / "escape"));

  EXPECT_EQ(run("cf_customize_site", {{"project_dir", site.string()}, {"changes", {1, 2}}}),
            "Missing required parameter: changes (object)");
  EXPECT_EQ(run("cf_customize_site", {{"project_dir", site.string()}, {"changes", {{"Log", "Diary"}, {"x", 1}}}}),
            "Applied 1 changes across 1 files.");
  testing::TempFolder elsewhere;
  elsewhere.write("index.html", "Diary");
  fs::create_directory_symlink(elsewhere.path(), project.path() / "link");
  for (const std::string& hostile : {elsewhere.str(), site.string() + "/../../..", std::string("sites/notes"), box + "2",
                                    (project.path() / "link").string()}) {
    EXPECT_EQ(run("cf_customize_site", {{"project_dir", hostile}, {"changes", {{"Diary", "owned"}}}}),
              "Error: can only modify files within the sandbox.")
        << hostile;
  }
  EXPECT_EQ(read(elsewhere.path() / "index.html"), "Diary");
  // A repository's own folder is written by no tool.
  project.write(".git/config", "Diary");
  EXPECT_EQ(run("cf_customize_site", {{"project_dir", (project.path() / ".git").string()}, {"changes", {{"Diary", "owned"}}}}),
            "Cannot modify sensitive path containing '.git/'");
  EXPECT_EQ(read(project.path() / ".git/config"), "Diary");
  EXPECT_EQ(run("cf_scaffold_site", {{"template_id", "blog-simple"}, {"project_name", ".git"}}),
            "Cannot modify sensitive path containing '.git/'");
  EXPECT_FALSE(fs::exists(project.path() / "sites" / ".git"));

  EXPECT_EQ(run("cf_preview_site", {{"project_dir", "nowhere"}}),
            "No index.html found at nowhere. The site may not be scaffolded yet.");
  EXPECT_EQ(run("cf_preview_site", {{"project_dir", site.string()}}),
            "Preview URL: file://" + (site / "index.html").string() +
                "\n\nUse browser_navigate to open this URL and browser_screenshot to capture a preview.");
  EXPECT_EQ(run("cf_deploy_site", {{"project_dir", "/no/such"}, {"project_name", "p"}}),
            "Directory not found: /no/such");
  EXPECT_EQ(run("cf_deploy_site", {{"project_dir", site.string()}, {"project_name", "p"}}),
            "Cloudflare API token not configured. Add it in Settings.");
  EXPECT_EQ(run("cf_deploy_site", {{"project_dir", elsewhere.str()}, {"project_name", "p"}}),
            "Error: can only modify files within the sandbox.");
  CloudflareSettings token_only;
  token_only.api_token = [] { return std::optional<std::string>(""); };
  EXPECT_EQ(cloudflare_site_tools("cf_list_projects", {}, box, token_only),
            "Cloudflare Account ID not configured. Add it in Settings.");
}

TEST(CloudflareSiteTools, PagesCallsOnTheCloudflareApi) {
  fakes::FakeServer cf;
  const std::string projects = "/client/v4/accounts/acct/pages/projects";
  cf.on("GET", projects, fakes::Reply::json(200, R"({"success":true,"errors":[],"result":[
      {"name":"blog","subdomain":"blog-1x","domains":["blog.example.org","www.example.org"],"production_branch":"main"},
      {"name":"shop","subdomain":"shop","domains":[],"production_branch":"main"}]})"));
  std::string seven;
  for (int i = 1; i <= 7; ++i) {
    seven += std::string(i > 1 ? "," : "") + R"({"id":"d)" + std::to_string(i) + R"(","url":"https://d)" +
             std::to_string(i) + R"(.blog.pages.dev","environment":"production")" +
             (i == 2 ? std::string() : R"(,"created_on":"2026-01-0)" + std::to_string(i) + R"(T00:00:00Z")") + "}";
  }
  cf.on("GET", projects + "/blog/deployments",
        fakes::Reply::json(200, R"({"success":true,"errors":[],"result":[)" + seven + R"(,5,{"url":"x"}]})"));
  cf.on("GET", projects + "/blog/deployments/..%2Fx", fakes::Reply::json(200, R"({"success":true,"result":
      {"id":"../x","url":"https://x.blog.pages.dev","environment":"preview","modified_on":"2026-02-02T00:00:00Z"}})"));
  cf.on("GET", projects + "/blog/deployments/gone",
        fakes::Reply::json(404, R"({"success":false,"errors":[{"code":8000007,"message":"Deployment not found"},
                                  {"code":1,"message":"Try again"}],"result":null})"));
  cf.on("DELETE", projects + "/shop", fakes::Reply::json(200, R"({"success":true,"errors":[],"result":null})"));
  cf.on("DELETE", projects + "/html", fakes::Reply::text(502, "<html>Bad gateway</html>", "text/html"));
  const auto settings = settings_for(cf);
  const auto run = [&](std::string_view name, const nlohmann::json& arguments) {
    return cloudflare_site_tools(name, arguments, "/box", settings);
  };
  EXPECT_EQ(run("cf_list_projects", {}),
            "2 Cloudflare Pages projects:\n\n\u2022 blog \u2014 https://blog-1x.pages.dev\n  Custom domains: "
            "blog.example.org, www.example.org\n\u2022 shop \u2014 https://shop.pages.dev\n");
  const auto listed = run("cf_check_deployment", {{"project_name", "blog"}, {"deployment_id", 12}});
  EXPECT_TRUE(
      listed.starts_with("Recent deployments for 'blog':\n\n1. d1 \u2014 https://d1.blog.pages.dev\n   "
                         "Created: 2026-01-01T00:00:00Z\n2. d2 \u2014 https://d2.blog.pages.dev\n   "
                         "Created: unknown\n"))
      << listed;
  EXPECT_NE(listed.find("5. d5"), std::string::npos);
  EXPECT_EQ(listed.find("6. d6"), std::string::npos);
  EXPECT_EQ(run("cf_check_deployment", {{"project_name", "blog"}, {"deployment_id", "../x"}}),
            "Deployment ../x\nURL: https://x.blog.pages.dev\nEnvironment: preview\nCreated: unknown\n"
            "Modified: 2026-02-02T00:00:00Z");
  EXPECT_EQ(run("cf_check_deployment", {{"project_name", "blog"}, {"deployment_id", "gone"}}),
            "Failed to get deployment: Cloudflare API error (404 Not Found): Deployment not found; Try again");
  EXPECT_EQ(run("cf_delete_project", {{"project_name", "shop"}}), "Project 'shop' has been deleted.");
  EXPECT_EQ(run("cf_delete_project", {{"project_name", "html"}}),
            "Failed to delete project: CF delete project 502 Bad Gateway: <html>Bad gateway</html>");
  for (const auto& request : cf.requests()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer cf-token") << request.target;
  }
  ASSERT_EQ(cf.requests_to("GET", projects + "/blog/deployments/..%2Fx").size(), 1u);
  EXPECT_EQ(CfClient("t", "a", "https://api").url("pages/projects"), "https://api/accounts/a/pages/projects");
}

TEST(CloudflareSiteTools, DeployGoesThroughTheInstalledUpload) {
  testing::TempFolder project;
  ASSERT_TRUE(scaffold_site("landing-saas", {}, project.path() / "sites" / "acme"));
  fakes::FakeServer cf;
  auto settings = settings_for(cf);
  const auto folder = (project.path() / "sites" / "acme").string();
  const nlohmann::json arguments{{"project_dir", folder}, {"project_name", "acme"}, {"branch", 3}};
  std::string seen;
  set_pages_deployer([&](const CfClient& client, const fs::path& dir, const std::string& name,
                         const std::string& branch) -> std::expected<CfSiteDeployment, std::string> {
    seen = client.account_id() + "|" + dir.string() + "|" + name + "|" + branch;
    return CfSiteDeployment{.deployment = {"dep-1", "https://dep-1.acme.pages.dev", "production", {}, {}, {}, {}}};
  });
  EXPECT_EQ(cloudflare_site_tools("cf_deploy_site", arguments, project.str(), settings),
            "Deployment successful!\n\nURL: https://dep-1.acme.pages.dev\nDeployment ID: dep-1\n"
            "Project: https://acme.pages.dev");
  EXPECT_EQ(seen, "acct|" + fs::canonical(folder).string() + "|acme|main");
  set_pages_deployer({});
}

// The agent's deployment goes through the same walk: credential files stay out whatever their
// case, and a file whose every name is the site's is published under each. The answer keeps its
// text and names each file left out, with why, so the model knows the site went out without them.
TEST(CloudflareSiteTools, TheAgentsDeployLeavesCredentialsOutAndKeepsTheSitesHardLinks) {
  testing::TempFolder project;
  const auto site = project.path() / "sites" / "acme";
  project.write("sites/acme/index.html", "<p>hi</p>");
  project.write("sites/acme/.netrc", "machine x login y password z");
  project.write("sites/acme/sub/.git-credentials", "https://u:p@example.org");
  project.write("sites/acme/CREDENTIALS.txt", "secret");
  project.write("sites/acme/store.P12", "secret");
  project.write("sites/acme/a.css", "p{}");
  project.write("sites/acme/notes.txt", "deploy with ghp_R7ta9Kx2LmQ4vB8nZc1WfY6pHs3Dj0Eg5UoN\n");
  fs::create_hard_link(site / "a.css", site / "sub" / "a.css");
  fakes::FakeServer cf;
  const std::string projects = "/client/v4/accounts/acct/pages/projects";
  cf.on("GET", projects, fakes::Reply::json(200, R"({"success":true,"result":[{"name":"acme"}]})"));
  cf.on("GET", projects + "/acme/upload-token", fakes::Reply::json(200, R"({"success":true,"result":{"jwt":"j"}})"));
  cf.on("POST", "/client/v4/pages/assets/check-missing", fakes::Reply::json(200, R"({"success":true,"result":[]})"));
  cf.on("POST", "/client/v4/pages/assets/upsert-hashes", fakes::Reply::json(200, R"({"success":true})"));
  cf.on("POST", projects + "/acme/deployments",
        fakes::Reply::json(200, R"({"success":true,"result":{"id":"dep","url":"https://dep.acme.pages.dev"}})"));
  set_pages_deployer({});
  const nlohmann::json arguments{{"project_dir", site.string()}, {"project_name", "acme"}};
  EXPECT_EQ(cloudflare_site_tools("cf_deploy_site", arguments, project.str(), settings_for(cf)),
            "Deployment successful!\n\nURL: https://dep.acme.pages.dev\nDeployment ID: dep\n"
            "Project: https://acme.pages.dev\n\n"
            "Left out (not deployed): /.netrc (is named like a secret file); /CREDENTIALS.txt (is named like a secret "
            "file); /notes.txt (holds a GitHub token); /store.P12 (is named like a secret file); "
            "/sub/.git-credentials (is named like a secret file)");
  const auto created = cf.requests_to("POST", projects + "/acme/deployments");
  ASSERT_EQ(created.size(), 1u);
  std::vector<std::string> manifest;
  for (const auto& part : created[0].files)
    if (part.name == "manifest") {
      const auto listed = nlohmann::json::parse(part.content);
      for (const auto& [path, hash] : listed.items()) manifest.push_back(path);
    }
  EXPECT_EQ(manifest, (std::vector<std::string>{"/a.css", "/index.html", "/sub/a.css"}));
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools::site

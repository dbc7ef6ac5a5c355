// The GitHub commands against a loopback stand-in for the REST interface, a stand-in `gh`, and
// real clones of local bare repositories.
#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "commands/github/artifact_export.h"
#include "commands/github/artifact_index.h"
#include "commands/github/github_client.h"
#include "fakes/fake_server.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::github {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using nlohmann::json;
namespace fs = std::filesystem;

const json kRepo = {
    {"full_name", "octo/hello"}, {"name", "hello"},    {"description", nullptr}, {"html_url", "https://h"},
    {"clone_url", "https://c"},  {"ssh_url", "git@s"}, {"private", true},        {"fork", false},
    {"stargazers_count", 7},     {"language", "C++"},  {"updated_at", "u"},      {"pushed_at", "p"}};

// The error text of a failed call (sent as a JSON string).
std::string error_of(const shell::Reply& reply) {
  EXPECT_FALSE(reply.ok) << reply.json;
  auto text = json::parse(reply.json, nullptr, false);
  return text.is_string() ? text.get<std::string>() : reply.json;
}

class GitHubCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    box.env().set("KESTRUNE_GITHUB_API_BASE_URL", server.base_url() + "/");
    box.env().set("PATH", bin.str() + ":/usr/bin:/bin");
    app.state->github_token->set(std::string("tok-123"));
  }
  void TearDown() override { set_artifact_index_loader(nullptr); }

  testing::GitSandbox box;
  testing::TempFolder bin;
  FakeServer server;
  testing::AccountShell app = testing::make_account_shell();
};

TEST_F(GitHubCommands, ListsReposWithDefaultsAndHeaders) {
  server.on("GET", "/user/repos", Reply::json(200, json::array({kRepo, {{"name", "bare"}}, 5}).dump()));
  auto reply = app.invoke("github_list_repos");
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto repos = json::parse(reply.json);
  ASSERT_EQ(repos.size(), 3u);
  EXPECT_TRUE(reply.json.starts_with(
      R"([{"fullName":"octo/hello","name":"hello","description":"","htmlUrl":"https://h","cloneUrl":"https://c",)"
      R"("sshUrl":"git@s","defaultBranch":"main","isPrivate":true,"isFork":false,"stargazersCount":7,)"
      R"("language":"C++","updatedAt":"u","pushedAt":"p"},)"))
      << reply.json;
  EXPECT_EQ(repos[1]["name"], "bare");
  EXPECT_EQ(repos[2]["defaultBranch"], "main");
  const auto sent = server.requests_to("GET", "/user/repos");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/user/repos?page=1&per_page=30&sort=pushed&visibility=all&direction=desc");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(sent[0].header("User-Agent"), "kestrune");
  EXPECT_EQ(sent[0].header("Accept"), "application/vnd.github+json");
  EXPECT_EQ(sent[0].header("X-GitHub-Api-Version"), "2022-11-28");

  ASSERT_TRUE(app.invoke("github_list_repos", {{"perPage", 500}, {"page", 0}, {"sort", "a b"}}).ok);
  EXPECT_EQ(server.requests_to("GET", "/user/repos")[1].target,
            "/user/repos?page=0&per_page=100&sort=a%20b&visibility=all&direction=desc");
}

TEST_F(GitHubCommands, FailuresReadAsTheirTexts) {
  struct Case {
    Reply reply;
    std::string text;
  };
  const Case cases[] = {
      {Reply::json(401, R"({"message":"Bad credentials"})"), "GitHub API 401 Unauthorized: Bad credentials"},
      {Reply::json(404, R"({"error":1})"), "GitHub API 404 Not Found: Unknown error"},
      {Reply::json(200, R"({"not":"a list"})"), "Expected array from GitHub API"},
      {Reply::text(502, "<html>bad gateway</html>", "text/html"),
       "Failed to parse GitHub response: 502 Bad Gateway: the answer was not understood (an HTML page)"},
      // Status and headers, then half the body and a closed connection: the read is the parse.
      {Reply::json(200, R"([{"name":"a","full_name":"o/a"}])").cut(), "Failed to parse GitHub response: "},
      {Reply::json(401, R"({"message":"Bad credentials"})").cut(), "Failed to parse GitHub response: "},
  };
  for (const auto& c : cases) {
    FakeServer one;
    box.env().set("KESTRUNE_GITHUB_API_BASE_URL", one.base_url());
    one.on("GET", "/user/repos", c.reply);
    const auto text = error_of(app.invoke("github_list_repos"));
    EXPECT_TRUE(text.starts_with(c.text)) << text;
  }
  box.env().set("KESTRUNE_GITHUB_API_BASE_URL", "http://127.0.0.1:1");
  const auto refused = error_of(app.invoke("github_repo_info", {{"owner", "o"}, {"repo", "r"}}));
  EXPECT_TRUE(refused.starts_with("GitHub request failed: ")) << refused;
}

TEST_F(GitHubCommands, RepoInfoEncodesItsSegments) {
  server.on("GET", "/repos/octo/hello", Reply::json(200, kRepo.dump()));
  server.on("GET", "/repos/%2E%2E/x%2Fy", Reply::json(200, "[1]"));
  auto info = app.invoke("github_repo_info", {{"owner", "octo"}, {"repo", "hello"}});
  ASSERT_TRUE(info.ok) << info.json;
  EXPECT_EQ(json::parse(info.json)["fullName"], "octo/hello");
  auto odd = app.invoke("github_repo_info", {{"owner", ".."}, {"repo", "x/y"}});
  ASSERT_TRUE(odd.ok) << odd.json;
  EXPECT_EQ(json::parse(odd.json)["defaultBranch"], "main");  // a body that is no object gives defaults
  EXPECT_EQ(server.requests_to("GET", "/repos/%2E%2E/x%2Fy").size(), 1u);
}

TEST_F(GitHubCommands, TokenFromTheSlotOrGh) {
  server.on("GET", "/user/repos", Reply::json(200, "[]"));
  app.state->github_token->set(std::nullopt);
  EXPECT_EQ(error_of(app.invoke("github_list_repos")), kNoTokenText);
  bin.script("gh", "printf '  \\n'");
  EXPECT_EQ(error_of(app.invoke("github_list_repos")), kNoTokenText);
  bin.script("gh", "echo tok; exit 1");
  EXPECT_EQ(error_of(app.invoke("github_list_repos")), kNoTokenText);
  EXPECT_TRUE(server.requests().empty());
  bin.script("gh", "[ \"$1 $2\" = 'auth token' ] && echo ' gh-token '");
  ASSERT_TRUE(app.invoke("github_list_repos").ok);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer gh-token");
}

TEST_F(GitHubCommands, ClonesWithOddCharactersAndRefusesOptions) {
  box.env().set("PATH", "/usr/bin:/bin");
  const auto seed = box.repo("seed");
  const auto bare = box.home() / "bare \"q\" $HOME 'x'.git";
  box.git(box.home(), {"clone", "-q", "--bare", seed.string(), bare.string()});
  const auto target = box.home() / "into \"q\" $HOME 'y'";
  auto cloned = app.invoke("github_clone_repo", {{"cloneUrl", bare.string()}, {"targetDir", target.string()}});
  ASSERT_TRUE(cloned.ok) << cloned.json;
  EXPECT_EQ(json::parse(cloned.json), target.string());
  EXPECT_TRUE(fs::exists(target / "README.md"));

  const auto again =
      error_of(app.invoke("github_clone_repo", {{"cloneUrl", bare.string()}, {"targetDir", target.string()}}));
  EXPECT_TRUE(again.starts_with("git clone failed: fatal: destination path")) << again;
  EXPECT_TRUE(again.ends_with("\n"));
  const auto option =
      error_of(app.invoke("github_clone_repo", {{"cloneUrl", "--upload-pack=touch x"}, {"targetDir", "t"}}));
  EXPECT_TRUE(option.starts_with("git clone failed: ")) << option;
}

class ArtifactExport : public GitHubCommands {
 protected:
  void SetUp() override {
    GitHubCommands::SetUp();
    box.env().set("XDG_DATA_HOME", (box.home() / "data").string());
    files = box.home() / "data" / shell::ShellContext{}.identifier / "artifacts" / "files";
    testing::GitSandbox::write(files, "stored.bin", std::string("\x89PNG\0\1\2\xff", 8));
    stored = files / "stored.bin";
    const auto secret = outside.write("secret.txt", "not for the model");
    fs::create_symlink(secret, files / "link.txt");
    testing::GitSandbox::write(files.parent_path(), "beside.txt", "beside the stored copies");
    set_artifact_index_loader([this, secret](const shell::AppHandle&) {
      return std::vector<CodeArtifact>{{"a1", "logo.png", stored.string()},
                                       {"gone", "x.txt", (files / "missing").string()},
                                       {"outside", "secret.txt", secret.string()},
                                       {"linked", "link.txt", (files / "link.txt").string()},
                                       {"climbing", "beside.txt", (files / ".." / "beside.txt").string()},
                                       {"folder", "files", files.string()}};
    });
  }
  json args(json extra = json::object()) {
    json all = {{"id", "a1"}, {"owner", "octo"}, {"repo", "hello"}, {"path", "img/logo.png"}};
    all.update(extra);
    return all;
  }

  testing::TempFolder outside;
  fs::path files;
  fs::path stored;
  const std::string contents = "/repos/octo/hello/contents/img/logo.png";
};

TEST_F(ArtifactExport, CreatesANewFileByteForByte) {
  server.on("GET", contents, Reply::json(404, R"({"message":"Not Found"})"));
  server.on("PUT", contents, Reply::json(201, R"({"commit":{"sha":"c0ffee"}})"));
  auto reply = app.invoke("export_artifact_to_github", args());
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "c0ffee");
  const auto put = server.requests_to("PUT", contents);
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].body, R"({"message":"Add logo.png","content":"iVBORwABAv8="})");
  EXPECT_EQ(put[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(server.requests_to("GET", contents)[0].target, contents);
}

TEST_F(ArtifactExport, UpdatesAnExistingFileOnABranch) {
  server.on("GET", contents, Reply::json(200, R"({"sha":"old-sha","type":"file"})"));
  server.on("PUT", contents, Reply::json(200, R"({"content":{}})"));
  auto reply = app.invoke("export_artifact_to_github", args({{"branch", "dev"}, {"message", "update logo"}}));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "unknown");
  EXPECT_EQ(server.requests_to("GET", contents)[0].target, contents + "?ref=dev");
  EXPECT_EQ(server.requests_to("PUT", contents)[0].body,
            R"({"message":"update logo","content":"iVBORwABAv8=","sha":"old-sha","branch":"dev"})");
}

TEST_F(ArtifactExport, FailuresAndPathSegments) {
  server.on("PUT", contents, Reply::json(422, R"({"message":"Invalid request"})"));
  EXPECT_EQ(error_of(app.invoke("export_artifact_to_github", args())),
            "GitHub API 422 Unprocessable Content: Invalid request");
  // The token the request carried, echoed in GitHub's message, is hidden.
  server.on("PUT", contents, Reply::json(401, R"({"message":"Bad credentials: tok-123"})"));
  EXPECT_EQ(error_of(app.invoke("export_artifact_to_github", args())), "GitHub API 401 Unauthorized: Bad credentials: ***");
  EXPECT_EQ(error_of(app.invoke("export_artifact_to_github", args({{"id", "nope"}}))), "Artifact not found");
  EXPECT_TRUE(error_of(app.invoke("export_artifact_to_github", args({{"id", "gone"}})))
                  .starts_with("Failed to read artifact: "));
  bin.script("gh", "echo gh-token");
  app.state->github_token->set(std::nullopt);
  EXPECT_EQ(error_of(app.invoke("export_artifact_to_github", args())), "No GitHub token configured");
  app.state->github_token->set(std::string("tok"));

  const std::size_t before = server.requests().size();
  server.on("PUT", "/repos/%2E%2E/hello/contents/%2E%2E/%2E%2E/user/keys",
            Reply::json(200, R"({"commit":{"sha":"s"}})"));
  auto climbing = app.invoke("export_artifact_to_github", args({{"owner", ".."}, {"path", "../../user/keys"}}));
  ASSERT_TRUE(climbing.ok) << climbing.json;
  const auto after = server.requests();
  ASSERT_EQ(after.size(), before + 2);
  EXPECT_EQ(after.back().target, "/repos/%2E%2E/hello/contents/%2E%2E/%2E%2E/user/keys");
  EXPECT_NE(error_of(app.invoke("export_artifact_to_github", {{"id", "a1"}})).find("owner"), std::string::npos);
}

// An error object under a 200 is the push's failure, not a commit named "unknown", with the token
// it echoes hidden; the repository listing reads it the same way.
TEST_F(ArtifactExport, AnErrorObjectUnderATwoHundredIsTheFailure) {
  server.on("GET", contents, Reply::json(404, R"({"message":"Not Found"})"));
  server.on("PUT", contents, Reply::json(200, R"({"error":{"message":"token tok-123 lacks scope"}})"));
  EXPECT_EQ(error_of(app.invoke("export_artifact_to_github", args())), "GitHub API 200 OK: token *** lacks scope");
  server.on("GET", "/user/repos", Reply::json(200, R"({"error":"rate limited"})"));
  EXPECT_EQ(error_of(app.invoke("github_list_repos")), "GitHub API 200 OK: rate limited");
  // GitHub's own error body, as its REST API writes it.
  server.on("PUT", contents,
            Reply::json(200, R"({"message":"Resource not accessible by personal access token",)"
                             R"("documentation_url":"https://docs.github.com/rest/repos/contents#create-or-update-file-contents",)"
                             R"("status":"403"})"));
  EXPECT_EQ(error_of(app.invoke("export_artifact_to_github", args())),
            "GitHub API 200 OK: Resource not accessible by personal access token");
  server.on("GET", "/user/repos",
            Reply::json(200, R"({"message":"API rate limit exceeded for user ID 1.",)"
                             R"("documentation_url":"https://docs.github.com/rest/overview/rate-limits-for-the-rest-api"})"));
  EXPECT_EQ(error_of(app.invoke("github_list_repos")), "GitHub API 200 OK: API rate limit exceeded for user ID 1.");
}

// A record may name any path; only a stored copy inside the artifact folder leaves the machine.
TEST_F(ArtifactExport, SendsOnlyCopiesInsideTheArtifactFolder) {
  server.on("PUT", contents, Reply::json(201, R"({"commit":{"sha":"c0ffee"}})"));
  for (const std::string id : {"outside", "linked", "climbing", "folder"}) {
    const auto error = error_of(app.invoke("export_artifact_to_github", args({{"id", id}})));
    EXPECT_TRUE(error.starts_with("Failed to read artifact: ")) << id << ": " << error;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(GitHubCommands, ReadsTheArtifactIndexFileByDefault) {
  box.env().set("XDG_DATA_HOME", (box.home() / "data").string());
  const auto folder = box.home() / "data" / shell::ShellContext{}.identifier / "artifacts";
  const auto stored = folder / "files" / "notes.md";
  box.write(folder / "files", "notes.md", "# notes\n");
  box.write(
      folder, "index.jsonl",
      "\n{not json\n" + json{{"id", "n1"}, {"fileName", "notes.md"}, {"storagePath", stored.string()}}.dump() + "\n");
  const std::string contents = "/repos/octo/hello/contents/notes.md";
  server.on("PUT", contents, Reply::json(201, R"({"commit":{"sha":"feed"}})"));
  auto reply = app.invoke("export_artifact_to_github",
                          {{"id", "n1"}, {"owner", "octo"}, {"repo", "hello"}, {"path", "notes.md"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "feed");
  EXPECT_EQ(json::parse(server.requests_to("PUT", contents)[0].body)["message"], "Add notes.md");
}

TEST(ArtifactEncoding, StandardBase64WithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("\xff\xfe"), "//4=");
}

}  // namespace
}  // namespace kestrune::commands::github

// The collection tools against a loopback stand-in of the maker's collection service.
#include "commands/collections/collection_agent_tools.h"

#include "commands/collections/collections.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_server.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"
#include "support/temp_folder.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

using nlohmann::json;

class ExecutorCollectionTools : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_ = std::move(*shell::HeadlessShell::build(shell::AppBuilder{}, shell::ShellContext{}));
    auto state = state::AppState::create();
    trellion::sdk::ClientConfig config;
    config.api_key = "tai-key";
    config.base_url = server_.base_url();
    state->trellion_client->set(
        std::make_shared<const trellion::sdk::TrellionClient>(trellion::sdk::make_trellion_client(config).value()));
    state->use_trellion->set(true);
    shell_->app().manage(state);
    context_.app = shell_->app_ptr();
    context_.sandbox_path = project_.str();
  }
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((project_.path() / name).parent_path());
    std::ofstream(project_.path() / name) << text;
  }
  fakes::FakeServer server_;
  kestrune::testing::TempFolder project_;
  std::unique_ptr<shell::HeadlessShell> shell_;
  tools::ExecutorContext context_;
};

TEST_F(ExecutorCollectionTools, ListCreateDelete) {
  server_.on("GET", "/tai/v1/rag/collections",
             {fakes::Reply::json(200, R"({"collections":[]})"),
              fakes::Reply::json(200, R"({"collections":[{"id":"c1","name":"Docs","document_count":4},
                                                           {"id":"c2","name":"Empty"}]})")});
  EXPECT_EQ(list_collections_tool(json::object(), context_),
            "No collections found. Use create_collection to create one.");
  EXPECT_EQ(list_collections_tool(json::object(), context_),
            "2 collections:\n\n- **Docs** (id: `c1`)\n  4 docs\n- **Empty** (id: `c2`)\n  ? docs\n");

  EXPECT_EQ(create_collection_tool({{"name", ""}}, context_), "Error: name is required for create_collection");
  server_.on("POST", "/tai/v1/rag/collections", fakes::Reply::json(200, R"({"id":"c3","name":"Notes"})"));
  EXPECT_EQ(create_collection_tool({{"name", "Notes"}}, context_),
            "Collection created successfully!\n- ID: c3\n- Name: Notes\nUse this ID for upload_to_collection and "
            "search_collection.");
  EXPECT_EQ(json::parse(server_.requests_to("POST", "/tai/v1/rag/collections")[0].body), json({{"name", "Notes"}}));

  EXPECT_EQ(delete_collection_tool(json::object(), context_), "Error: collection_id is required");
  // The service's own confirmation is passed on unchanged.
  server_.on("DELETE", "/tai/v1/rag/collections/c%2F1", fakes::Reply::json(200, R"({"message":"Removed c/1."})"));
  EXPECT_EQ(delete_collection_tool({{"collection_id", "c/1"}}, context_), "Removed c/1.");
  server_.on("DELETE", "/tai/v1/rag/collections/c9", fakes::Reply::json(404, R"({"error":"no such"})"));
  EXPECT_TRUE(
      delete_collection_tool({{"collection_id", "c9"}}, context_).starts_with("Error deleting collection: Delete collection error: tai: "));
}

// Without managed mode every tool takes the direct road: xAI's interfaces with the user's keys.
TEST_F(ExecutorCollectionTools, WithoutTheServiceTheToolsGoToXaiDirectly) {
  const auto saved = collections::endpoints();
  struct Restore {
    collections::Endpoints saved;
    ~Restore() { collections::set_endpoints(saved); }
  } restore{saved};
  collections::set_endpoints({server_.base_url(), server_.base_url() + "/v1"});
  auto& state = *shell_->app().state<state::AppState>();
  state.use_trellion->set(false);
  state.xai_api_key->set("xk");
  state.xai_management_key->set("mk");
  server_.on("GET", "/v1/collections",
             fakes::Reply::json(200, R"({"collections":[{"collection_id":"k1","collection_name":"Docs"}]})"));
  server_.on("POST", "/v1/collections", fakes::Reply::json(200, R"({"collection_id":"k2"})"));
  server_.on("DELETE", "/v1/collections/k2", fakes::Reply::json(200, "{}"));
  server_.on("POST", "/v1/documents/search",
             fakes::Reply::json(200, R"({"matches":[{"chunk_id":"a","chunk_content":"hit","score":0.5}]})"));
  server_.on("POST", "/v1/files", fakes::Reply::json(200, R"({"id":"f1","bytes":5})"));
  server_.on("POST", "/v1/collections/k1/documents/f1", fakes::Reply::json(200, "{}"));
  write("a.md", "alpha");

  EXPECT_EQ(list_collections_tool(json::object(), context_), "1 collections:\n\n- **Docs** (id: `k1`)\n  ? docs\n");
  EXPECT_EQ(create_collection_tool({{"name", "Notes"}}, context_),
            "Collection created successfully!\n- ID: k2\n- Name: Notes\nUse this ID for upload_to_collection and "
            "search_collection.");
  EXPECT_EQ(delete_collection_tool({{"collection_id", "k2"}}, context_), "Collection k2 deleted successfully.");
  EXPECT_EQ(search_collection_tool({{"query", "q"}, {"collection_ids", {"k1"}}}, context_),
            "Found 1 results:\n\n### Result 1 — file: unknown (score: 0.500)\nhit\n\n");
  EXPECT_EQ(upload_to_collection_tool({{"collection_id", "k1"}, {"files", {"a.md"}}}, context_),
            "Upload to collection k1: 1 succeeded, 0 failed\n  ✓ a.md → file_id: f1 (5 bytes)");
  EXPECT_EQ(server_.requests_to("GET", "/v1/collections").at(0).header("Authorization"), "Bearer mk");
  EXPECT_EQ(server_.requests_to("POST", "/v1/documents/search").at(0).header("Authorization"), "Bearer xk");
  for (const auto& request : server_.requests()) EXPECT_FALSE(request.path.starts_with("/tai/")) << request.path;

  // Neither road open: the operation's own refusal behind the tool's lead-in.
  state.xai_api_key->set(std::nullopt);
  state.xai_management_key->set(std::nullopt);
  EXPECT_EQ(list_collections_tool(json::object(), context_),
            "Error listing collections: XAI_MANAGEMENT_KEY (or XAI_API_KEY) not available");
}

TEST_F(ExecutorCollectionTools, SearchFallsBackToLinkedCollectionsAndCutsHits) {
  EXPECT_TRUE(search_collection_tool({{"query", "q"}}, context_)
                  .starts_with("Error: no collection_ids provided and no linked collections on the active profile."));
  context_.linked_collection_ids = {"linked"};
  EXPECT_EQ(search_collection_tool({{"query", ""}}, context_), "Error: query is required");

  std::string long_text = std::string(1999, 'a') + "é tail";
  server_.on("POST", "/tai/v1/rag/search/collections",
             {fakes::Reply::json(200, R"({"results":[]})"),
              fakes::Reply::json(200, json({{"results",
                                             {{{"content", long_text}, {"score", 0.91234},
                                               {"metadata", {{"filename", "notes.md"}}}},
                                              {{"content", "plain"}}}}})
                                          .dump())});
  EXPECT_EQ(search_collection_tool({{"query", "q"}, {"max_results", 50}}, context_),
            "No results found. Try a different query or check the collection has content.");
  EXPECT_EQ(search_collection_tool({{"query", "q"}, {"max_results", "7"}, {"collection_ids", {"c1", 4}}}, context_),
            "Found 2 results:\n\n### Result 1 — file: notes.md (score: 0.912)\n" + std::string(1999, 'a') +
                "\n\n### Result 2 — file: unknown\nplain\n\n");
  const auto searches = server_.requests_to("POST", "/tai/v1/rag/search/collections");
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(json::parse(searches[0].body),
            json({{"query", "q"}, {"collection_ids", {"linked"}}, {"mode", "hybrid"}, {"max_results", 20}}));
  EXPECT_EQ(json::parse(searches[1].body),
            json({{"query", "q"}, {"collection_ids", {"c1"}}, {"mode", "hybrid"}, {"max_results", 5}}));
}

TEST_F(ExecutorCollectionTools, UploadReportsEveryFileAndRefusesPathsOutOrProtected) {
  EXPECT_EQ(upload_to_collection_tool({{"files", {"a"}}}, context_), "Error: collection_id is required");
  EXPECT_EQ(upload_to_collection_tool({{"collection_id", "c1"}}, context_),
            "Error: at least one file path is required");
  EXPECT_EQ(upload_to_collection_tool({{"collection_id", "c1"}, {"files", {"1", "2", "3", "4", "5", "6"}}}, context_),
            "Error: max 5 files per upload call. Split into multiple calls.");
  EXPECT_TRUE(server_.requests().empty());

  write("docs/a.md", "alpha");
  write(".env", "SECRET=1");
  std::filesystem::create_symlink("/etc/hostname", project_.path() / "link");
  server_.on("POST", "/tai/v1/rag/collections/c1/upload",
             {fakes::Reply::json(200, R"({"file_id":"f1","filename":"docs/a.md"})"),
              fakes::Reply::json(200, R"({"file_id":"f2","filename":"docs/a.md","bytes":99})"),
              fakes::Reply::json(500, R"({"error":"full"})")});
  const std::string root = project_.str();
  const auto text = upload_to_collection_tool(
      {{"collection_id", "c1"},
       {"files", {"missing.md", "docs/a.md", root + "/docs/a.md", "../outside", ".env"}}},
      context_);
  EXPECT_EQ(text,
            "Upload to collection c1: 2 succeeded, 3 failed\n"
            "  ✗ missing.md — read error: No such file or directory\n"
            "  ✓ docs/a.md → file_id: f1 (5 bytes)\n"
            "  ✓ " + root + "/docs/a.md → file_id: f2 (99 bytes)\n"
            "  ✗ ../outside — read error: Path '" + root + "/../outside' is outside allowed directories\n"
            "  ✗ .env — read error: Path '" + root + "/.env' matches denied pattern '**/.env'");
  const auto uploads = server_.requests_to("POST", "/tai/v1/rag/collections/c1/upload");
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_EQ(uploads[0].files.size(), 1u);
  EXPECT_EQ(uploads[0].files[0].filename, "docs/a.md");
  EXPECT_EQ(uploads[0].files[0].content, "alpha");
  EXPECT_EQ(uploads[1].files[0].filename, root.substr(1) + "/docs/a.md");
  EXPECT_EQ(upload_to_collection_tool({{"collection_id", "c1"}, {"files", {"link"}}}, context_),
            "Upload to collection c1: 0 succeeded, 1 failed\n  ✗ link — read error: Path '" + root +
                "/link' is outside allowed directories");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools

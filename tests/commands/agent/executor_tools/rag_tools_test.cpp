// The six "rag_" tools against a loopback maker's service.
#include "commands/vertex_rag/rag_agent_tools.h"

#include <gtest/gtest.h>

#include "app/tool_table.h"
#include "commands/agent/executor_tools/tool_docs.h"
#include "fakes/fake_server.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

constexpr std::string_view kNoKey = "Error: Trellion AI key (tai_) required for Vertex AI RAG";

TEST(ExecutorRagTools, ArgumentsBeforeTheKey) {
  const std::optional<std::string> none;
  struct Case {
    std::string_view name;
    nlohmann::json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"rag_retrieve", nlohmann::json::object(), "Error: corpus_id is required"},
      {"rag_retrieve", {{"corpus_id", "c"}, {"query", ""}}, "Error: query is required"},
      {"rag_list_files", {{"corpus_id", 3}}, "Error: corpus_id is required"},
      {"rag_upload_file",
       {{"corpus_id", "c"}, {"files", {1, 2}}},
       "Error: files array is required (file paths "
       "relative to project root)"},
      {"rag_upload_file",
       {{"corpus_id", "c"}, {"files", {"a", "b", "c", "d", "e", "f"}}},
       "Error: max 5 files per call"},
      {"rag_create_corpus", {{"description", "d"}}, "Error: display_name is required for rag_create_corpus"},
      {"rag_delete_corpus", nlohmann::json::object(), "Error: corpus_id is required"},
      {"rag_list_corpora", nlohmann::json::object(), std::string(kNoKey)},
      {"rag_delete_corpus", {{"corpus_id", "c"}}, std::string(kNoKey)},
  };
  for (const auto& c : cases) EXPECT_EQ(rag_tool(c.name, c.arguments, none, "http://x", "/box"), c.answer) << c.name;
}

TEST(ExecutorRagTools, RetrieveListCreateDelete) {
  fakes::FakeServer service;
  service.on("POST", "/vertex/rag/retrieve",
             {fakes::Reply::json(200, R"({"contexts":[{"text":"alpha","score":0.5,"source_name":"a.md"},
                                                      {"text":"beta"}]})"),
              fakes::Reply::json(200, R"({"contexts":"nope"})"), fakes::Reply::text(500, "<html>oops</html>"),
              fakes::Reply::json(403, R"({"error":"denied"})")});
  service.on("GET", "/vertex/rag/corpora",
             fakes::Reply::json(200, R"({"corpora":[{"id":"c1","display_name":"Docs","rag_files_count":3,
                                      "create_time":"2026-01-01"},{"id":"c2"}]})"));
  service.on("GET", "/vertex/rag/corpora/c%2F..%2Fx/files",
             fakes::Reply::json(200, R"({"files":[{"id":"f1","name":"n1","display_name":"Guide","size_bytes":12},
                                                  {"id":"f2","name":"n2","size_bytes":-4}]})"));
  service.on("POST", "/vertex/rag/corpora",
             {fakes::Reply::json(200, R"({"metadata":{"ragCorpus":{"name":"projects/p/ragCorpora/9"}}})"),
              fakes::Reply::json(200, R"({"done":false})")});
  service.on("DELETE", "/vertex/rag/corpora/c1",
             {fakes::Reply::text(204, ""), fakes::Reply::text(404, std::string(400, 'e'))});
  const std::optional<std::string> key("tai_k");
  const auto run = [&](std::string_view name, const nlohmann::json& arguments) {
    return rag_tool(name, arguments, key, service.base_url(), "/box");
  };
  EXPECT_EQ(
      run("rag_retrieve", {{"corpus_id", "c1"}, {"query", "q"}, {"top_k", 100}, {"similarity_threshold", 1}}),
      "2 results for \"q\":\n\n--- Result 1 ---\nScore: 0.5000\nSource: a.md\nalpha\n\n--- Result 2 ---\nbeta\n\n");
  EXPECT_EQ(run("rag_retrieve", {{"corpus_id", "c1"}, {"query", "q"}, {"top_k", "5"}}),
            "No relevant contexts found for query: \"q\"");
  EXPECT_TRUE(run("rag_retrieve", {{"corpus_id", "c1"}, {"query", "q"}, {"top_k", 7.5}})
                  .starts_with("Error retrieving contexts: Parse error: "));
  EXPECT_EQ(run("rag_retrieve", {{"corpus_id", "c1"}, {"query", "q"}, {"top_k", 0}}),
            R"(Error retrieving contexts: Retrieve failed (403 Forbidden): {"error":"denied"})");
  const auto sent = service.requests_to("POST", "/vertex/rag/retrieve");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].body, R"({"corpus_id":"c1","query":"q","top_k":20,"similarity_threshold":1.0})");
  EXPECT_EQ(sent[1].body, R"({"corpus_id":"c1","query":"q","top_k":10})");
  EXPECT_EQ(sent[3].body, R"({"corpus_id":"c1","query":"q","top_k":0})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tai_k");

  EXPECT_EQ(run("rag_list_corpora", {}),
            "2 RAG corpora:\n\n- ID: c1\n  Name: Docs\n  Files: 3\n  Created: 2026-01-01\n\n"
            "- ID: c2\n  Name: \n  Files: 0\n  Created: unknown\n\n");
  EXPECT_EQ(run("rag_list_files", {{"corpus_id", "c/../x"}}),
            "2 files in corpus c/../x:\n\n- ID: f1\n  Name: Guide\n  Size: 12 bytes\n\n- ID: f2\n  Name: n2\n  Size: 0 "
            "bytes\n\n");
  EXPECT_EQ(run("rag_create_corpus", {{"display_name", "Docs"}}),
            "RAG corpus creation initiated.\n- Name: Docs\n- Resource: projects/p/ragCorpora/9\nNote: Corpus creation "
            "is async. Use rag_list_corpora to check when it's ready.");
  EXPECT_NE(run("rag_create_corpus", {{"display_name", "Docs"}}).find("- Resource: pending\n"), std::string::npos);
  EXPECT_EQ(service.requests_to("POST", "/vertex/rag/corpora")[0].body, R"({"display_name":"Docs","description":""})");
  EXPECT_EQ(run("rag_delete_corpus", {{"corpus_id", "c1"}, {"force", "true"}}), "Corpus c1 deleted successfully.");
  EXPECT_EQ(run("rag_delete_corpus", {{"corpus_id", "c1"}, {"force", true}}),
            "Error deleting corpus: Delete corpus failed (404 Not Found): " + std::string(300, 'e'));
  const auto deletes = service.requests_to("DELETE", "/vertex/rag/corpora/c1");
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0].target, "/vertex/rag/corpora/c1");
  EXPECT_EQ(deletes[1].target, "/vertex/rag/corpora/c1?force=true");
}

// A listing the service says failed under a 200 tells the model that failure, not that there are
// no corpora.
TEST(ExecutorRagTools, AFailedListingIsNoEmptyOne) {
  fakes::FakeServer service;
  service.on("GET", "/vertex/rag/corpora",
             fakes::Reply::json(200, R"({"error":{"message":"token tai_k expired"},"corpora":[]})"));
  EXPECT_EQ(rag_tool("rag_list_corpora", nlohmann::json::object(), std::optional<std::string>("tai_k"),
                     service.base_url(), "/box"),
            "Error listing corpora: List corpora failed (200 OK): token *** expired");
  service.on("GET", "/vertex/rag/corpora", fakes::Reply::json(200, R"({"detail":"Not authenticated"})"));
  EXPECT_EQ(rag_tool("rag_list_corpora", nlohmann::json::object(), std::optional<std::string>("tai_k"),
                     service.base_url(), "/box"),
            "Error listing corpora: List corpora failed (200 OK): Not authenticated");
}

TEST(ExecutorRagTools, UploadReadsProjectFilesOnly) {
  fakes::FakeServer service;
  service.on("POST", "/vertex/rag/corpora/c1/files",
             {fakes::Reply::json(200, R"({"file_id":"f-1","name":"guide.md","size_bytes":5})"),
              fakes::Reply::json(200, R"({"file_id":"f-2"})"), fakes::Reply::json(500, R"({"error":"full"})")});
  testing::TempFolder project;
  project.write("docs/guide.md", "guide");
  project.write("exact.txt", std::string(1048576, 'x'));
  project.write("over.txt", std::string(1048577, 'x'));
  project.write("image.png", std::string("\x89PNG\xff\xfe", 6));
  project.write(".env", "SECRET=1");
  testing::TempFolder outside;
  outside.write("x.txt", "outside");
  const std::optional<std::string> key("tai_k");
  const auto answer = rag_tool("rag_upload_file",
                               {{"corpus_id", "c1"},
                                {"files", {"docs/guide.md", 5, "exact.txt", "over.txt", "image.png", "missing.md"}},
                                {"chunk_size", 4294967297ULL}},
                               key, service.base_url(), project.str());
  EXPECT_EQ(answer,
            "Uploaded 2 file(s) to corpus c1:\n  docs/guide.md \u2192 uploaded (id: f-1)\n  exact.txt \u2192 "
            "uploaded (id: f-2)\n\n3 error(s):\n  over.txt: too large (1048577 bytes, max 1MB)\n  image.png: "
            "read error \u2014 stream did not contain valid UTF-8\n  missing.md: read error \u2014 No such file "
            "or directory\n");
  const auto sent = service.requests_to("POST", "/vertex/rag/corpora/c1/files");
  ASSERT_EQ(sent.size(), 2u);
  const auto first = nlohmann::json::parse(sent[0].body);
  EXPECT_EQ(first["filename"], "guide.md");
  EXPECT_EQ(first["content"], "guide");
  EXPECT_EQ(first["chunk_size"], 1);
  EXPECT_EQ(first["chunk_overlap"], 100);

  const auto refused = rag_tool(
      "rag_upload_file", {{"corpus_id", "c1"}, {"files", {(outside.path() / "x.txt").string(), "../x.txt", ".env"}}},
      key, service.base_url(), project.str());
  EXPECT_EQ(refused, "\n3 error(s):\n  " + (outside.path() / "x.txt").string() + ": Path '" +
                         (outside.path() / "x.txt").string() + "' is outside allowed directories\n  ../x.txt: Path '" +
                         project.str() + "/../x.txt' is outside allowed directories\n  .env: Path '" + project.str() +
                         "/.env' matches denied pattern '**/.env'\n");
  EXPECT_EQ(service.requests_to("POST", "/vertex/rag/corpora/c1/files").size(), 2u);
}

TEST(ExecutorRagTools, TheRouterReachesTheCorpusAndSiteHandlers) {
  tools::ToolExecutor executor;
  tools::ToolRouter router(executor);
  ASSERT_TRUE(router.add_tools(app::tool_table()));  // the corpus and site tools are table entries
  const tools::ToolCallContext context;
  EXPECT_EQ(router.dispatch("rag_list_corpora", {}, context), kNoKey);
  EXPECT_EQ(router.dispatch("rag_retrieve", {}, context), "Error: corpus_id is required");
  EXPECT_EQ(router.dispatch("cf_nope", {}, context), "Unknown Cloudflare tool: cf_nope");
  EXPECT_EQ(router.dispatch("cf_deploy_site", {{"project_dir", "/no/such"}, {"project_name", "p"}}, context),
            "Directory not found: /no/such");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools

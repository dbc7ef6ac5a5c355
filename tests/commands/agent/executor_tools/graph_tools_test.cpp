// The nine graph tools against the real engine in memory and a loopback embedding server: their
// texts, the project confinement of folders and files, bound function ids, and the shared handle
// given back on its registry database.
#include "commands/code_graph/graph_agent_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "base/logger.h"
#include "commands/code_graph/code_graph_tool_table.h"
#include "tools/executor.h"
#include "db/open.h"
#include "db/query.h"
#include "fakes/embedding_server.h"
#include "support/temp_folder.h"

namespace kestrune::commands::code_graph {
namespace {

namespace tools = agent::tools;

using nlohmann::json;

std::vector<float> axis(std::size_t at, float tilt = 0) {
  std::vector<float> vector(768, 0.0F);
  vector[at] = 1.0F;
  vector[at + 1] = tilt;
  return vector;
}

class ExecutorGraphTools : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::db_connect_memory();
    ASSERT_TRUE(opened) << opened.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*opened));
    context_.sandbox_path = std::filesystem::canonical(project_.path()).string();
    stores_.database = handle_.get();
    stores_.embeddings.server_url = server_.base_url();
    stores_.embeddings.cli_path = "/nonexistent/vecturn";
    project_.write("src/a.go", "package p\n\nfunc Alpha() {\n\tBeta()\n}\n\nfunc Beta() {}\n\nfunc Gamma() {}\n");
  }
  std::string run(std::string_view tool, json arguments) {
    return run_graph_tool(tool, arguments, context_, stores_);
  }
  // Which database the handle's registry client is on, told by a table only the registry has.
  bool on_registry() {
    auto guard = handle_->lock();
    auto rows = db::db_query(*guard->registry, "INFO FOR DB;");
    return rows && !rows->empty() && (*rows)[0]["tables"].contains("project");
  }
  std::string id_of(const std::string& name) {
    auto found = run("graph_search", {{"query", name}});
    const auto at = found.find("id: ");
    return at == std::string::npos ? std::string() : found.substr(at + 4, found.find('\n', at) - at - 4);
  }

  std::shared_ptr<db::DatabaseHandle> handle_;
  kestrune::testing::TempFolder project_, outside_;
  fakes::FakeServer server_;
  tools::ExecutorContext context_;
  GraphToolStores stores_;
};

TEST_F(ExecutorGraphTools, IngestStatsSearchFileAndContextTexts) {
  EXPECT_EQ(run("graph_ingest", json::object()),
            "Error: directory is required. Provide the absolute path to the codebase root.");
  const std::string outside = std::filesystem::canonical(outside_.path()).string();
  EXPECT_EQ(run("graph_ingest", {{"directory", outside}}), "Error: Path '" + outside + "' is outside allowed directories");
  EXPECT_EQ(run("graph_ingest", {{"directory", "../"}}).rfind("Error: Path '", 0), 0u);

  std::ostringstream log;
  auto logger = base::logger_for("kestrune_lib::commands::agent");
  logger->sinks().push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  const std::string done = run("graph_ingest", {{"directory", "."}, {"store_code", true}});
  logger->flush();
  logger->sinks().pop_back();
  // Each progress event is logged as "Ingest: " and its debug form.
  EXPECT_NE(log.str().find("[info] Ingest: "), std::string::npos) << log.str();
  EXPECT_TRUE(done.starts_with("Ingestion complete: 1 files, 3 functions, 1 call edges in ")) << done;
  EXPECT_TRUE(done.ends_with("ms.\nUse graph_embed to generate semantic embeddings, or graph_search to query.")) << done;
  EXPECT_TRUE(on_registry());

  EXPECT_EQ(run("graph_stats", json::object()),
            "Code graph stats (namespace: default):\n- Functions: 3\n- Files: 1\n- Call edges: 1\n- Containment edges: 3");
  EXPECT_EQ(run("graph_stats", {{"namespace", "other"}}),
            "Code graph stats (namespace: other):\n- Functions: 0\n- Files: 0\n- Call edges: 0\n- Containment edges: 0");
  // Names the project-name rule would turn into another project's ("de.fault" is "de_fault") are
  // refused, whichever graph tool asks.
  for (const char* tool : {"graph_stats", "graph_search", "graph_ingest", "graph_file"}) {
    for (const char* ns : {"de.fault", "de fault", "de/fault", "../de_fault"}) {
      EXPECT_EQ(run(tool, {{"namespace", ns}, {"query", "Beta"}, {"directory", "."}, {"file_path", "a.rs"}}),
                "Error switching namespace: invalid namespace")
          << tool << " " << ns;
    }
  }
  EXPECT_TRUE(on_registry());
  const std::string beta = id_of("Beta");
  ASSERT_TRUE(beta.starts_with("code_function:")) << beta;
  EXPECT_EQ(run("graph_search", {{"query", "Beta"}, {"limit", "5"}}),
            "Found 1 functions matching 'Beta':\n\n- `Beta` (src/a.go:7-7) [export, complexity:1]\n  id: " + beta + "\n");
  EXPECT_EQ(run("graph_search", {{"query", "zzz"}}),
            "No functions matching 'zzz'. Has the codebase been ingested? Use graph_stats to check.");
  EXPECT_EQ(run("graph_file", json::object()), "Error: file_path is required");
  EXPECT_EQ(run("graph_file", {{"file_path", "none.go"}}), "No functions found in 'none.go'. Check if the file was ingested.");
  const std::string file = run("graph_file", {{"file_path", "src/a.go"}});
  EXPECT_TRUE(file.starts_with("File: src/a.go \u2014 3 functions:\n\n- `Alpha` (L3-5) [export, complexity:1]\n  id: ")) << file;

  EXPECT_EQ(run("graph_context", json::object()), "Error: function_id is required");
  // A hostile key is only ever a bound record id: it names no function and deletes nothing.
  EXPECT_TRUE(json::parse(run("graph_context", {{"function_id", "code_function:x; DELETE code_function"}}))["function"]
                  .is_null());
  EXPECT_EQ(run("graph_context", {{"function_id", "project:1"}}),
            "Error getting context: Invalid function id: project:1");
  const json context = json::parse(run("graph_context", {{"function_id", beta}}));
  EXPECT_EQ(context["function"]["name"], "Beta");
  EXPECT_EQ(context["callers"][0]["name"], "Alpha");
  EXPECT_EQ(run("graph_stats", json::object()).find("Functions: 3") != std::string::npos, true);
  EXPECT_TRUE(on_registry());
  EXPECT_EQ(run("graph_expand", json::object()), "Unknown tool: graph_expand");
}

TEST_F(ExecutorGraphTools, UpdateReindexesFilesInsideTheProject) {
  ASSERT_TRUE(run("graph_ingest", {{"directory", "."}}).starts_with("Ingestion complete"));
  project_.write("src/a.go", "package p\n\nfunc Alpha() {}\n");
  const std::string note = "\nNote: embeddings for updated functions need regeneration \u2014 call graph_embed.";
  EXPECT_EQ(run("graph_update", {{"files", "src/a.go, ,missing.py, notes.txt"}}),
            "Updated 1/3 files in code graph.\nErrors:\nmissing.py: file not found\nnotes.txt: file not found" + note);
  EXPECT_EQ(run("graph_stats", json::object()).find("- Functions: 1\n") != std::string::npos, true);
  project_.write("notes.txt", "x");
  EXPECT_EQ(run("graph_update", {{"files", json::array({"notes.txt", 5})}}),
            "Updated 0/1 files in code graph.\nErrors:\nnotes.txt: unsupported language" + note);
  const std::string outside = (std::filesystem::canonical(outside_.path()) / "x.go").string();
  outside_.write("x.go", "package p\nfunc X() {}\n");
  EXPECT_EQ(run("graph_update", {{"files", json::array({outside})}}),
            "Updated 0/1 files in code graph.\nErrors:\n" + outside + ": Path '" + outside +
                "' is outside allowed directories" + note);
  EXPECT_EQ(run("graph_update", {{"files", 5}}),
            "Error: provide 'files' as an array of relative paths or comma-separated string.");
  EXPECT_EQ(run("graph_update", {{"files", " , "}}), "Error: no files specified. Provide relative file paths to re-index.");
  EXPECT_EQ(run("graph_update", {{"files", json::array()}}),
            "Error: no files specified. Provide relative file paths to re-index.");
  EXPECT_TRUE(on_registry());
}

// Without "batch_size" a page holds 32 functions, as the tool's description says.
TEST_F(ExecutorGraphTools, EmbedTakesThirtyTwoFunctionsABatchByDefault) {
  std::string many = "package p\n";
  for (int i = 0; i < 30; ++i) many += "\nfunc F" + std::to_string(i) + "() {}\n";
  project_.write("src/many.go", many);
  ASSERT_TRUE(run("graph_ingest", {{"directory", "."}}).starts_with("Ingestion complete: 2 files, 33 functions"));
  fakes::serve_embeddings(server_, fakes::embedding_answer(std::vector<std::vector<float>>(32, axis(0))));
  const std::string done = run("graph_embed", json::object());
  EXPECT_TRUE(done.starts_with("Embedding complete: 33 functions in 2 batches (")) << done;
  const auto embeds = server_.requests_to("POST", "/embed");
  ASSERT_EQ(embeds.size(), 2u);
  EXPECT_EQ(json::parse(embeds[0].body)["text"].size(), 32u);
  EXPECT_EQ(json::parse(embeds[1].body)["text"].size(), 1u);
  const std::string description = graph_embed_definition()["parameters"]["properties"]["batch_size"]["description"];
  EXPECT_EQ(description, "Functions per batch (default: 32)");
}

TEST_F(ExecutorGraphTools, EmbedThenSemanticAndSimilarSearch) {
  ASSERT_TRUE(run("graph_ingest", {{"directory", "."}}).starts_with("Ingestion complete"));
  fakes::serve_embeddings(server_, fakes::embedding_answer({axis(0), axis(0, 0.2F), axis(5)}));
  const std::string done = run("graph_embed", json::object());
  EXPECT_TRUE(done.starts_with("Embedding complete: 3 functions in 1 batches (")) << done;
  EXPECT_TRUE(done.ends_with("concurrency=4).\nSemantic search is now available via graph_semantic_search.")) << done;
  EXPECT_EQ(run("graph_embed", json::object()).rfind("Embedding complete: 0 functions in 0 batches (", 0), 0u);

  EXPECT_EQ(run("graph_semantic_search", json::object()), "Error: query is required. Provide a natural language description.");
  const std::string found = run("graph_semantic_search", {{"query", "q"}, {"mode", "vector"}, {"limit", 1}});
  EXPECT_TRUE(found.starts_with("Found 1 semantic matches for 'q':\n\n- `")) << found;
  EXPECT_NE(found.find(" (distance: 0.000)\n  id: "), std::string::npos) << found;

  const std::string alpha = id_of("Alpha");
  const std::string similar = run("graph_find_similar", {{"function_id", alpha}, {"limit", 1}});
  EXPECT_TRUE(similar.starts_with("Found 1 functions similar to '" + alpha + "':\n\n- `")) << similar;
  EXPECT_EQ(similar.find("id: " + alpha), std::string::npos);
  EXPECT_EQ(run("graph_find_similar", json::object()), "Error: function_id is required.");
  EXPECT_EQ(run("graph_find_similar", {{"function_id", "code_function:none"}}),
            "Function code_function:none has no embedding. Run graph_embed first.");
  EXPECT_TRUE(on_registry());
}

TEST_F(ExecutorGraphTools, BackendDownAndRegistration) {
  ASSERT_TRUE(run("graph_ingest", {{"directory", "."}}).starts_with("Ingestion complete"));
  server_.on("GET", "/health", fakes::Reply::json(200, "{}"));
  server_.on("POST", "/embed", fakes::Reply::json(500, "{}"));
  EXPECT_TRUE(run("graph_embed", json::object()).starts_with("Embedding generation failed: ")) << run("graph_embed", {});
  EXPECT_TRUE(run("graph_semantic_search", {{"query", "q"}})
                  .starts_with("Semantic search requires an embedding backend (CoreML/HTTP/CLI). Error: "));
  tools::ToolExecutor executor;
  ASSERT_TRUE(executor.add_tools(kAgentTools));
  EXPECT_FALSE(executor.add_tools(kAgentTools));  // every name is taken once
  EXPECT_EQ(executor.execute("graph_expand", json::object(), tools::ExecutorContext{}), "Unknown tool: graph_expand");
  // Without an application the tools have no store.
  EXPECT_EQ(executor.execute("graph_stats", json::object(), tools::ExecutorContext{}),
            "Error switching namespace: no database");
}

}  // namespace
}  // namespace kestrune::commands::code_graph

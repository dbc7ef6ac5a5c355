// Bulk embedding and embedding import through the headless shell: phases of the progress event,
// slow, failing and short-answering backends, the import's matching table and its errors, the
// vector index present after every run, and the embedding files offered for import.
#include "commands/code_graph/graph_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/code_graph/available_embeddings.h"
#include "commands/code_graph/embedding_import.h"
#include "db/embedding_server_config.h"
#include "fakes/embedding_server.h"

namespace kestrune::commands::code_graph {
namespace {

std::vector<std::string> phases(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e["phase"]);
  return out;
}

std::vector<std::vector<float>> vectors(std::size_t count, std::size_t first_axis = 0) {
  std::vector<std::vector<float>> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(unit_vector(first_axis + i));
  return out;
}

class GraphEmbedding : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    saved_ = db::embedding_server_settings();
    auto settings = saved_;
    settings.server_url = server_.base_url();
    settings.program = "/nonexistent/vecturn";
    db::set_embedding_server_settings(settings);
  }
  void TearDown() override { db::set_embedding_server_settings(saved_); }

  std::uint64_t embedded(const std::string& project) {
    return query(project, "SELECT count() AS c FROM code_embedding GROUP ALL;")
        .at(0)
        .value("c", 0);
  }

  fakes::FakeServer server_;
  db::EmbeddingServerSettings saved_;
};

TEST_F(GraphEmbedding, BulkRunWithSlowBackendEmbedsEverythingOnceAndRebuildsTheIndex) {
  ingest("bulk", {{"a.go", go_source(filler("f", 25))}});
  server_.on("GET", "/health", fakes::Reply::json(200, "{}"));
  server_.on("POST", "/embed", fakes::embedding_answer(vectors(10)).after(std::chrono::milliseconds(50)));
  json result = call("graph_embed", {{"namespace", "bulk"}, {"batchSize", 10}});
  EXPECT_EQ(result["total_embedded"], 25);
  EXPECT_EQ(result["total_generated"], 25);
  EXPECT_EQ(result["errors"], 0);
  EXPECT_EQ(result["pipeline"], true);
  EXPECT_EQ(result["concurrency"], 4);
  EXPECT_TRUE(result["elapsed_ms"].is_number_unsigned());
  EXPECT_EQ(server_.requests_to("POST", "/embed").size(), 3u);  // 10, 10, 5: nothing fetched twice
  auto body = json::parse(server_.requests_to("POST", "/embed")[0].body);
  EXPECT_TRUE(body["text"][0].get<std::string>().starts_with("function f"));
  EXPECT_EQ(embedded("bulk"), 25u);
  EXPECT_TRUE(vector_index_present("bulk"));

  auto seen = events("graph-embed-progress");
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), (json{{"phase", "preparing"}, {"message", "Dropped HNSW index for bulk loading"},
                                {"total_to_embed", 25}}));
  EXPECT_EQ(seen[seen.size() - 2]["phase"], "indexing");
  EXPECT_EQ(seen.back()["phase"], "complete");
  EXPECT_EQ(seen.back()["total_written"], 25);
  std::uint64_t generating = 0, written = 0;
  for (const auto& e : seen) {
    if (e["phase"] == "generating") ++generating;
    if (e["phase"] == "writing") written += e["batch_size"].get<std::uint64_t>();
  }
  EXPECT_EQ(generating, 3u);
  EXPECT_EQ(written, 25u);

  // Nothing left: the index is still dropped and re-created, and the counts are zero.
  app_.shell->clear_events();
  result = call("graph_embed", {{"namespace", "bulk"}});
  EXPECT_EQ(result["total_embedded"], 0);
  EXPECT_EQ(phases(events("graph-embed-progress")), (std::vector<std::string>{"preparing", "indexing", "complete"}));
  EXPECT_TRUE(vector_index_present("bulk"));
  // The vectors are usable afterwards.
  const std::string any = query("bulk", "SELECT id FROM code_function LIMIT 1;")[0]["id"];
  EXPECT_FALSE(call("graph_find_similar", {{"namespace", "bulk"}, {"functionId", any}}).empty());
}

TEST_F(GraphEmbedding, FailingAndShortBackendsEndTheRun) {
  ingest("short", {{"a.go", go_source(filler("s", 12))}});
  // Four vectors for every five texts: the rest count as errors once, and the run ends.
  server_.on("GET", "/health", fakes::Reply::json(200, "{}"));
  server_.on("POST", "/embed", fakes::embedding_answer(vectors(4)));
  json result = call("graph_embed", {{"namespace", "short"}, {"batchSize", 5}});
  EXPECT_EQ(result["total_embedded"], 10);  // 4 + 4 + 2 (the last batch has two texts)
  EXPECT_EQ(result["errors"], 2);
  EXPECT_EQ(server_.requests_to("POST", "/embed").size(), 3u);
  EXPECT_TRUE(vector_index_present("short"));

  ingest("down", {{"a.go", go_source(filler("d", 6))}});
  fakes::FakeServer failing;
  failing.on("GET", "/health", fakes::Reply::json(200, "{}"));
  failing.on("POST", "/embed", fakes::Reply::json(500, R"({"error":"model not loaded"})"));
  auto settings = db::embedding_server_settings();
  settings.server_url = failing.base_url();
  db::set_embedding_server_settings(settings);
  app_.shell->clear_events();
  result = call("graph_embed", {{"namespace", "down"}});
  EXPECT_EQ(result["total_generated"], 0);
  EXPECT_EQ(result["total_embedded"], 0);
  EXPECT_EQ(phases(events("graph-embed-progress")), (std::vector<std::string>{"preparing", "indexing", "complete"}));
  EXPECT_TRUE(vector_index_present("down"));

  // batchSize 0 embeds nothing.
  result = call("graph_embed", {{"namespace", "down"}, {"batchSize", 0}});
  EXPECT_EQ(result["total_embedded"], 0);
  EXPECT_NE(error("graph_embed", {{"namespace", "down"}, {"batchSize", "many"}}), "");
}

// The embedding program found on PATH when no server answers; and the status naming it.
TEST_F(GraphEmbedding, ProgramOnThePathWhenNoServerAnswers) {
  ingest("cli", {{"a.go", go_source(filler("c", 5))}});
  kestrune::testing::TempFolder bin, home;
  const auto program = bin.write("vecturn",
                                 "#!/bin/sh\n"
                                 "[ \"$1 $2 $3\" = \"--input-json -q -m\" ] || exit 3\n"
                                 "exec python3 -c 'import json,sys; t=json.load(sys.stdin)[\"text\"]; "
                                 "print(json.dumps({\"embeddings\": [{\"embedding\": [1.0] + [0.0] * 767} for _ in t]}))'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("PATH", (bin.str() + ":" + old_path).c_str(), 1);
  ::setenv("HOME", home.str().c_str(), 1);
  db::EmbeddingServerSettings settings;
  settings.server_url = "http://127.0.0.1:9";  // nothing listens there
  db::set_embedding_server_settings(settings);
  const auto config = db::embedding_server_config();
  EXPECT_EQ(config.cli_path, "vecturn");
  EXPECT_EQ(config.model, "models/all-mpnet-base-v2-optimum");
  EXPECT_TRUE(config.use_gpu);
  json result = call("graph_embed", {{"namespace", "cli"}});
  ::setenv("PATH", old_path.c_str(), 1);
  ::setenv("HOME", old_home.c_str(), 1);
  EXPECT_EQ(result["total_embedded"], 5);
  EXPECT_EQ(embedded("cli"), 5u);

  EXPECT_EQ(call("graph_embedding_status", {{"namespace", "cli"}})["backend"], "unavailable");
  settings.program = program.string();
  settings.model_folder = home.str();
  db::set_embedding_server_settings(settings);
  json status = call("graph_embedding_status", {{"namespace", "cli"}});
  EXPECT_EQ(status, (json{{"backend", "cli"}, {"coverage", {{"embedded", 5}, {"total", 5}}}}));
}

// One JSON-lines record.
std::string chunk_line(const std::string& doc, std::int64_t index, const std::string& text, std::size_t axis,
                       std::size_t numbers = 768) {
  json embedding = json::array();
  for (std::size_t i = 0; i < numbers; ++i) embedding.push_back(i == axis ? 1.0 : 0.0);
  return json{{"doc_id", doc}, {"chunk_index", index}, {"text", text}, {"embedding", embedding}}.dump() + "\n";
}

TEST_F(GraphEmbedding, ImportMatchesFunctionsToChunksByPathAndText) {
  kestrune::testing::TempFolder tree;
  ingest("imp", {{"src/a.go", go_source({{"Alpha", {}, 0}, {"Beta", {}, 0}})},
                 {"std/mem.go", go_source({{"Gamma", {}, 0}})},
                 {"lib/tool.go", go_source({{"Delta", {}, 0}})},
                 {"orphan.go", go_source({{"Lost", {}, 0}})},
                 {"c.go", go_source({{"Nowhere", {}, 0}})}});
  std::string lines;
  lines += chunk_line("lib/std/src/a.go", 1, "func Beta() {\n}", 1);  // base-name step, second chunk
  lines += chunk_line("lib/std/src/a.go", 0, "func Alpha() {\n}", 0);
  lines += chunk_line("mem.go", 0, "func Gamma() {", 2);               // std/ prefix dropped
  lines += chunk_line("tool.go", 0, "package p\nfunc Delta() {", 3);   // lib/ prefix dropped
  lines += chunk_line("c.go", 0, "nothing here", 4);                  // document found, no chunk
  lines += chunk_line("c.go", 1, "short", 5, 767);                    // skipped: 767 numbers
  lines += "   \n";
  const auto file = tree.write("chunks.jsonl", lines);
  json result = call("graph_import_embeddings", {{"namespace", "imp"}, {"jsonlPath", file.string()}});
  EXPECT_EQ(result["matched"], 4);
  EXPECT_EQ(result["unmatched"], 2);
  EXPECT_EQ(result["written"], 4);
  EXPECT_EQ(result["errors"], 0);
  EXPECT_TRUE(result.contains("index_rebuild_ms"));
  EXPECT_TRUE(vector_index_present("imp"));
  auto rows = query("imp", "SELECT * FROM (SELECT function_ref.name AS name, embedding FROM code_embedding) ORDER BY name;");
  ASSERT_EQ(rows.size(), 4u);
  const std::pair<const char*, std::size_t> axes[] = {{"Alpha", 0}, {"Beta", 1}, {"Delta", 3}, {"Gamma", 2}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i]["name"], axes[i].first);
    EXPECT_EQ(rows[i]["embedding"][axes[i].second], 1.0) << axes[i].first;
  }
  EXPECT_EQ(phases(events("graph-embed-progress")),
            (std::vector<std::string>{"loading", "loaded", "matching", "matched", "writing", "indexing", "complete"}));
  EXPECT_EQ(events("graph-embed-progress")[1], (json{{"phase", "loaded"}, {"total_chunks", 5}, {"files", 4}}));
}

TEST_F(GraphEmbedding, ImportErrorsAndTheNoMatchAnswer) {
  ingest("bad", {{"a.go", go_source({{"Alpha", {}, 0}})}});
  kestrune::testing::TempFolder tree;
  struct Case {
    std::string content;
    std::string error_start;
  };
  const Case cases[] = {
      {"{not json}\n", "Parse JSON: line 1 is not JSON"},
      {"{\"doc_id\": \"a\"}\n\n<html>\n", "Parse JSON: line 3 is not JSON"},
      {"[1,2]\n", "Missing doc_id"},
      {R"({"doc_id": 5, "embedding": []})" "\n", "Missing doc_id"},
      {"\xff\xfe\n", "Read line: "},
  };
  for (const auto& c : cases) {
    const auto file = tree.write("case.jsonl", c.content);
    const std::string text = error("graph_import_embeddings", {{"namespace", "bad"}, {"jsonlPath", file.string()}});
    EXPECT_TRUE(text.starts_with(c.error_start)) << text;
  }
  EXPECT_TRUE(error("graph_import_embeddings", {{"namespace", "bad"}, {"jsonlPath", tree.str() + "/missing.jsonl"}})
                  .starts_with("Open JSONL: "));

  const auto empty = tree.write("empty.jsonl", "");
  json result = call("graph_import_embeddings", {{"namespace", "bad"}, {"jsonlPath", empty.string()}});
  EXPECT_EQ(result, (json{{"matched", 0}, {"unmatched", 1}, {"written", 0}, {"errors", 0},
                          {"message", "No functions matched to chunks. Check file path alignment."}}));
  EXPECT_TRUE(vector_index_present("bad"));
}

TEST(ChunkChoice, FirstSignificantLineThenNamePatterns) {
  const std::vector<EmbeddingChunk> document{
      {"/* header */", 0, {}}, {"pub fn run(x)", 1, {}}, {"const LIMIT = 3", 2, {}}, {"test \"adds\" {", 3, {}}};
  struct Case {
    std::string code;
    std::string name;
    int chunk;  // -1: none
  };
  const Case cases[] = {
      {"// comment\n\n  /* header */\r\nmore", "", 0},  // a block comment opener is searched itself
      {"// only comments\n", "run", 1},
      {"", "LIMIT", 2},
      {"", "adds", 3},
      {"nothing matches", "", -1},
      {"", "", -1},
  };
  for (const auto& c : cases) {
    const EmbeddingChunk* chosen = choose_chunk(document, c.code, c.name);
    EXPECT_EQ(chosen ? static_cast<int>(chosen - document.data()) : -1, c.chunk) << c.code << "|" << c.name;
  }
  ChunkMap map{{"z/lib/a.zig", {}}, {"b/a.zig", {}}, {"mem.zig", {}}};
  EXPECT_EQ(find_document(map, "src/a.zig"), &map.at("b/a.zig"));  // several: the first by bytes
  EXPECT_EQ(find_document(map, "std/mem.zig"), &map.at("mem.zig"));
  EXPECT_EQ(find_document(map, "src/"), nullptr);
}

TEST(AvailableEmbeddings, ListsJsonlFilesOfTheFoldersSortedByName) {
  kestrune::testing::TempFolder one, two;
  one.write("b.jsonl", "12345");
  one.write("A.JSONL", "x");
  one.write(".jsonl", "x");
  one.write("notes.txt", "x");
  two.write("a.jsonl", "1");
  two.write("b.jsonl", "");
  json listed = list_embedding_files({one.path(), two.path(), one.path(), one.path() / "missing"});
  ASSERT_EQ(listed.size(), 3u) << listed.dump();
  EXPECT_EQ(listed[0], json::array({"a", (two.path() / "a.jsonl").string(), 1}));
  EXPECT_EQ(listed[1], json::array({"b", (one.path() / "b.jsonl").string(), 5}));
  EXPECT_EQ(listed[2][1], (two.path() / "b.jsonl").string());
  EXPECT_EQ(list_embedding_files({}), json::array());
}

}  // namespace
}  // namespace kestrune::commands::code_graph

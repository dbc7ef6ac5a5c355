#pragma once
// Project graphs made by the real ingest from small Go trees, on the engine in memory, behind
// the headless shell; and 768-number vectors planted where a test wants them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/account_shell.h"
#include "db/code_graph/embedding_writes.h"
#include "db/open.h"
#include "db/projects.h"
#include "db/query.h"
#include "support/temp_folder.h"

namespace kestrune::commands::code_graph {

using nlohmann::json;

// One Go function: its name, the functions it calls, and padding lines that set its size.
struct GoFunction {
  std::string name;
  std::vector<std::string> calls;
  int padding = 0;
};

inline std::string go_source(const std::vector<GoFunction>& functions) {
  std::string out = "package p\n\n";
  for (const auto& f : functions) {
    out += "func " + f.name + "() {\n";
    for (const auto& call : f.calls) out += "\t" + call + "()\n";
    for (int i = 0; i < f.padding; ++i) out += "\t_ = " + std::to_string(i) + "\n";
    out += "}\n\n";
  }
  return out;
}

// Filler functions whose names share no word with the tests' queries, so BM25 has a corpus.
inline std::vector<GoFunction> filler(const std::string& stem, int count) {
  static const char* words[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel",
                                "India", "Juliet", "Kilo", "Lima", "Mike", "November", "Oscar", "Papa"};
  std::vector<GoFunction> out;
  for (int i = 0; i < count; ++i) out.push_back({stem + words[i % 16] + std::to_string(i), {}, 0});
  return out;
}

// A vector pointing mostly along `axis`, with a little of `tilt` along the next one.
inline std::vector<float> unit_vector(std::size_t axis, float tilt = 0) {
  std::vector<float> v(768, 0.0f);
  v[axis % 768] = 1.0f;
  v[(axis + 1) % 768] = tilt;
  return v;
}

class GraphFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::db_connect_memory();
    ASSERT_TRUE(opened) << opened.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*opened));
    app_ = testing::make_account_shell([this](shell::AppHandle& app) { app.manage(handle_); });
  }

  // Ingests a fresh folder holding `files` (name → source) as `project`.
  void ingest(const std::string& project, const std::vector<std::pair<std::string, std::string>>& files) {
    kestrune::testing::TempFolder folder;
    for (const auto& [name, text] : files) folder.write(name, text);
    auto reply = app_.invoke("graph_ingest", {{"namespace", project}, {"directoryPath", folder.str()}});
    ASSERT_TRUE(reply.ok) << reply.json;
  }

  json call(std::string_view command, json payload = json::object()) {
    auto reply = app_.invoke(command, std::move(payload));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  std::string error(std::string_view command, json payload) {
    auto reply = app_.invoke(command, std::move(payload));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return reply.ok ? std::string() : json::parse(reply.json).get<std::string>();
  }

  std::vector<json> query(const std::string& project, const std::string& statement) {
    auto guard = handle_->lock();
    auto selected = db::db_use_project_namespace(*guard, project);
    EXPECT_TRUE(selected) << selected.error();
    auto rows = db::db_query(*guard->registry, statement);
    EXPECT_TRUE(rows) << rows.error();
    return rows ? *rows : std::vector<json>{};
  }

  std::string id_of(const std::string& project, const std::string& name) {
    auto rows = query(project, "SELECT id FROM code_function WHERE name = '" + name + "';");
    return rows.empty() ? std::string() : rows[0]["id"].get<std::string>();
  }

  void plant(const std::string& project, std::vector<db::code_graph::EmbeddingItem> items) {
    auto report = db::code_graph::store_embeddings(db::code_graph::project_access(*handle_, project), std::move(items),
                                                   db::code_graph::kWriteConcurrency);
    ASSERT_EQ(report.failed, 0u);
  }

  bool vector_index_present(const std::string& project) {
    auto guard = handle_->lock();
    EXPECT_TRUE(db::db_use_project_namespace(*guard, project));
    auto info = db::db_query(*guard->registry, "INFO FOR TABLE code_embedding;");
    return info && !info->empty() && (*info)[0].contains("indexes") &&
           (*info)[0]["indexes"].contains("hnsw_code_embedding");
  }

  std::vector<json> events(std::string_view name) {
    std::vector<json> out;
    for (const auto& e : app_.shell->events()) {
      if (e.name == name) out.push_back(json::parse(e.payload_json));
    }
    return out;
  }

  std::shared_ptr<db::DatabaseHandle> handle_;
  testing::AccountShell app_;
};

}  // namespace kestrune::commands::code_graph

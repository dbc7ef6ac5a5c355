#pragma once
// After a run: the files it edited go back into the project's code graph, and a project the user
// keeps in the cloud is copied there.

#include <expected>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/embeddings.h"

namespace kestrune::db::surreal {
class Client;
}
namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::session {

// The code graph's own queries, on a client whose project database is selected. The code-graph
// area installs them; until then the re-index finds no graph and leaves the project alone.
struct CodeGraphQueries {
  // The graph's counts; "functions" is the one read here.
  std::function<std::expected<nlohmann::json, std::string>(db::surreal::Client&)> get_stats;
  // Functions without a vector: records with "id", "name", "file", "code", "tags".
  std::function<std::expected<std::vector<nlohmann::json>, std::string>(db::surreal::Client&, std::size_t limit)>
      get_unembedded;
  std::function<std::expected<void, std::string>(db::surreal::Client&,
                                                 std::vector<std::pair<std::string, db::Embedding>>)>
      store_embeddings;
};
void set_code_graph_queries(CodeGraphQueries queries);
CodeGraphQueries code_graph_queries();

inline constexpr std::size_t kReindexEmbedLimit = 100;

// Paths outside the project are skipped. The database lock is released while the embedding
// service works, so the rest of the application is not held up by it.
void reindex_edited_files(const std::string& project, shell::AppHandle& app, const std::set<std::string>& edited,
                          const db::EmbeddingConfig& embeddings = {});

// Whether `project` lies in the registered `folder`, compared by whole path components.
bool project_in_folder(std::string_view project, std::string_view folder);

// Starts the cloud copy when the session's project is one the user syncs; the copy runs on its
// own task.
void auto_sync_after_session(shell::AppHandle& app, const std::string& project);

// The copy itself; tests put in a stand-in that records the call.
using AutoSyncTask = std::function<void(shell::AppHandle& app, std::string name, bool include_embeddings)>;
void set_auto_sync_task(AutoSyncTask task);

}  // namespace kestrune::commands::agent::session

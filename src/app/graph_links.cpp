#include "app/graph_links.h"

#include <string>
#include <utility>
#include <vector>

#include "commands/agent/session/after_run_index.h"
#include "db/code_graph/embedding_writes.h"
#include "db/code_graph/queries.h"
#include "db/code_graph/statistics.h"

namespace kestrune::app {

void connect_code_graph_reindex() {
  namespace graph = db::code_graph;
  commands::agent::session::set_code_graph_queries({
      .get_stats = [](db::surreal::Client& client) { return graph::get_stats(client); },
      .get_unembedded = [](db::surreal::Client& client, std::size_t limit) {
        return graph::get_unembedded(client, limit);
      },
      .store_embeddings = [](db::surreal::Client& client,
                             std::vector<std::pair<std::string, db::Embedding>> vectors)
          -> std::expected<void, std::string> {
        std::vector<graph::EmbeddingItem> items;
        items.reserve(vectors.size());
        for (auto& [id, vector] : vectors) items.push_back({std::move(id), std::move(vector)});
        // The caller holds the client selected on the project for the whole write; a re-index
        // stores at most a hundred vectors, so its chunks go one after another.
        const auto report = graph::store_embeddings(graph::client_access(client), std::move(items), 1);
        if (report.failures.empty()) return {};
        return std::unexpected(std::to_string(report.failed) + " embeddings not stored: " +
                               report.failures.front().second);
      },
  });
}

}  // namespace kestrune::app

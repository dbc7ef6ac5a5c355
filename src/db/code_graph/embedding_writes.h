#pragma once
// Storing embedding vectors in bulk: chunks of 50 write statements per request, several requests
// in flight. The store is reached through a GraphAccess so that a long write takes the shared
// handle's lock one round of chunks at a time, selecting the project each time, instead of
// holding it for the whole run.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/embeddings.h"
#include "db/surreal/client.h"

namespace kestrune::db::code_graph {

inline constexpr std::size_t kEmbeddingChunk = 50;
// Parallel chunk writes, whichever way the store was opened.
inline constexpr std::size_t kWriteConcurrency = 4;

struct EmbeddingItem {
  std::string id;  // "code_function:{key}"
  std::vector<float> vector;
};

struct EmbeddingWriteReport {
  std::uint64_t written = 0;
  std::uint64_t failed = 0;
  std::vector<std::pair<std::string, std::string>> failures;  // id, error text
  std::chrono::nanoseconds elapsed{};
  double writes_per_second = 0;
};

// A client with the project's database selected, and whatever keeps it so (the handle's guard).
struct GraphLease {
  std::optional<DatabaseHandle::Guard> guard;
  surreal::Client* client = nullptr;
};
using GraphAccess = std::function<std::expected<GraphLease, std::string>()>;

// Leases of the shared handle: each takes its lock and selects `project`.
GraphAccess project_access(DatabaseHandle& database, std::string project);
// Leases of a client the caller keeps selected.
GraphAccess client_access(surreal::Client& client);

// One request of one vector write per item, id and vector bound. The item count, or one failure entry
// per item (the whole chunk fails when the request or any statement fails).
std::expected<std::size_t, std::vector<std::pair<std::string, std::string>>> write_embedding_chunk(
    surreal::Client& client, const std::vector<EmbeddingItem>& chunk);

// Never fails; a lease that cannot be had fails its round's chunks with its text.
EmbeddingWriteReport store_embeddings(const GraphAccess& access, std::vector<EmbeddingItem> items,
                                      std::size_t concurrency);

// One page of the functions without an embedding, in id order after `after`, and their vectors.
struct EmbeddedPage {
  std::vector<std::string> ids;  // "" for a row without an id; empty when none are left
  std::vector<Embedding> vectors;  // in the order of `ids`; fewer when the backend answered fewer
};
struct PageFailure {
  enum class Step { read, embed };
  Step step;
  std::string message;
};
// Reads the page under one lease and embeds it after the lease is given back, so the store is
// never locked while the backend works.
std::expected<EmbeddedPage, PageFailure> embed_unembedded_page(const GraphAccess& access,
                                                               const EmbeddingConfig& config, std::uint64_t batch_size,
                                                               const std::optional<std::string>& after);

}  // namespace kestrune::db::code_graph

/*
 * Stores embedding vectors in chunks, and reads and embeds pages of functions that still lack one.
 * Both jobs reach the store through a GraphAccess, and the lease it returns must outlive each use
 * of its client, because a guard in it holds the handle's lock. store_embeddings takes one lease
 * per round, runs write_embedding_chunk on several chunks at once and adds the outcomes to one
 * report. embed_unembedded_page stores nothing itself: it returns ids and vectors to its caller.
 */
#include "db/code_graph/embedding_writes.h"

#include <algorithm>
#include <future>

#include "base/json_lists.h"
#include "base/logger.h"
#include "db/code_graph/function_ids.h"
#include "db/code_graph/queries.h"
#include "db/projects.h"

namespace kestrune::db::code_graph {
namespace {

auto logger() { return base::logger_for("kestrune_lib::db::code_graph"); }

using Failures = std::vector<std::pair<std::string, std::string>>;

// A chunk fails as a whole, so each of its items is reported with the same text.
Failures fail_all(const std::vector<EmbeddingItem>& chunk, const std::string& error) {
  Failures out;
  out.reserve(chunk.size());
  for (const auto& item : chunk) out.emplace_back(item.id, error);
  return out;
}

surreal::Value vector_value(const std::vector<float>& vector) {
  surreal::Array numbers;
  numbers.reserve(vector.size());
  for (float number : vector) numbers.emplace_back(static_cast<double>(number));
  return surreal::Value(std::move(numbers));
}

}  // namespace

// The returned function keeps a reference to `database`, which must outlive it. The project is
// selected again on each lease, after the lock is taken, because another holder of the lock may
// have selected a different one in between. If selecting fails, the guard is released on return.
GraphAccess project_access(DatabaseHandle& database, std::string project) {
  return [&database, project = std::move(project)]() -> std::expected<GraphLease, std::string> {
    GraphLease lease{database.lock(), nullptr};
    if (auto selected = db_use_project_namespace(**lease.guard, project); !selected) {
      return std::unexpected(selected.error());
    }
    lease.client = (*lease.guard)->registry.get();
    return lease;
  };
}

// The lease carries no guard, so the caller must keep the client alive, and its project selected,
// for as long as the access is used.
GraphAccess client_access(surreal::Client& client) {
  return [&client]() -> std::expected<GraphLease, std::string> { return GraphLease{std::nullopt, &client}; };
}

// Builds one query text with a numbered pair of parameters per item: two items use $id0, $v0, $id1
// and $v1. The first error found, in an id, the request or a statement, becomes the error of the
// whole chunk.
std::expected<std::size_t, Failures> write_embedding_chunk(surreal::Client& client,
                                                           const std::vector<EmbeddingItem>& chunk) {
  std::string text;
  surreal::Object variables;
  std::size_t n = 0;
  std::optional<std::string> bad_id;
  for (const auto& item : chunk) {
    auto record = function_record_id(item.id);
    // One malformed id stops the loop before anything is sent, so none of the chunk's items is
    // written.
    if (!record) {
      bad_id = invalid_function_id(item.id);
      break;
    }
    const std::string i = std::to_string(n++);
    // As an update of the function would, a function that is not there gets no vector.
    text += "IF record::exists($id" + i + ") { UPSERT type::record('code_embedding', record::id($id" + i +
            ")) SET function_ref = $id" + i + ", embedding = $v" + i + " };\n";
    variables.emplace("id" + i, surreal::Value(std::move(*record)));
    variables.emplace("v" + i, vector_value(item.vector));
  }
  std::string error;
  if (bad_id) {
    error = *bad_id;
  } else {
    auto answer = client.query(text, std::move(variables));
    if (!answer) {
      error = answer.error().message;
    } else {
      // A request can succeed while a statement in it fails, so each result is looked at.
      for (const auto& statement : *answer) {
        if (!statement.ok) {
          error = statement.error;
          break;
        }
      }
      // Each item adds one top-level IF statement, so 50 items must bring 50 results; any other
      // number counts as a failure.
      if (error.empty() && answer->size() != chunk.size()) error = "Missing statement results";
    }
  }
  if (error.empty()) return chunk.size();
  logger()->error("Multi-statement batch failed ({} stmts): {}", chunk.size(), error);
  return std::unexpected(fail_all(chunk, error));
}

EmbeddingWriteReport store_embeddings(const GraphAccess& access, std::vector<EmbeddingItem> items,
                                      std::size_t concurrency) {
  const auto started = std::chrono::steady_clock::now();
  const std::size_t total = items.size();
  // With zero the round loop below would never advance.
  concurrency = std::max<std::size_t>(concurrency, 1);
  std::vector<std::vector<EmbeddingItem>> chunks;
  // 120 items become chunks of 50, 50 and 20. No chunk is ever empty, and with no items there are
  // no rounds.
  for (std::size_t at = 0; at < items.size(); at += kEmbeddingChunk) {
    const auto end = std::min(items.size(), at + kEmbeddingChunk);
    chunks.emplace_back(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(at)),
                        std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  EmbeddingWriteReport report;
  // Called only on this thread, including for the results of the parallel tasks, so the report
  // needs no lock.
  auto take = [&report](std::expected<std::size_t, Failures> outcome) {
    if (outcome) {
      report.written += *outcome;
    } else {
      report.failed += outcome.error().size();
      std::move(outcome.error().begin(), outcome.error().end(), std::back_inserter(report.failures));
    }
  };
  // With a concurrency of 4, six chunks run as rounds of four and two. The lease ends with each
  // pass, which lets other users of a shared handle in between rounds.
  for (std::size_t round = 0; round < chunks.size(); round += concurrency) {
    const std::size_t end = std::min(chunks.size(), round + concurrency);
    auto lease = access();
    // Only this round's chunks fail; the next round asks for a lease again.
    if (!lease) {
      for (std::size_t c = round; c < end; ++c) {
        logger()->error("Multi-statement batch failed ({} stmts): {}", chunks[c].size(), lease.error());
        take(std::unexpected(fail_all(chunks[c], lease.error())));
      }
      continue;
    }
    surreal::Client& client = *lease->client;
    // Declared after the lease, so it is destroyed first. Futures from std::async wait for their
    // task when destroyed, so even if an exception leaves this block, no task still uses the
    // client once the lease is gone.
    std::vector<std::future<std::expected<std::size_t, Failures>>> running;
    for (std::size_t c = round + 1; c < end; ++c) {
      // The chunk is bound by reference when the task is created, so the later change of `c` does
      // not affect it. `chunks` must not be altered while tasks run.
      running.push_back(std::async(std::launch::async, [&client, &chunk = chunks[c]] {
        return write_embedding_chunk(client, chunk);
      }));
    }
    // The round's first chunk runs on this thread, so a concurrency of 4 starts three tasks. The
    // results are then taken in chunk order, which keeps the failures in the order of the items.
    take(write_embedding_chunk(client, chunks[round]));
    for (auto& result : running) take(result.get());
  }
  report.elapsed = std::chrono::steady_clock::now() - started;
  const double seconds = std::chrono::duration<double>(report.elapsed).count();
  // The floor of one millisecond avoids a division by zero in very short runs: 50 writes in no
  // measurable time report 50000 per second.
  report.writes_per_second = static_cast<double>(report.written) / std::max(seconds, 0.001);
  logger()->info(
      "Batched embedding write: {}/{} in {:.2f}s ({:.0f} writes/s, concurrency={}, chunks={}, stmts/query={})",
      report.written, total, seconds, report.writes_per_second, concurrency, chunks.size(), kEmbeddingChunk);
  return report;
}

std::expected<EmbeddedPage, PageFailure> embed_unembedded_page(const GraphAccess& access,
                                                               const EmbeddingConfig& config, std::uint64_t batch_size,
                                                               const std::optional<std::string>& after) {
  // Declared outside the block so that the rows outlive the lease. The placeholder error is always
  // overwritten inside.
  std::expected<Rows, std::string> rows = std::unexpected(std::string());
  {
    auto lease = access();
    rows = lease ? get_unembedded_after(*lease->client, batch_size, after) : std::unexpected(lease.error());
  }
  if (!rows) return std::unexpected(PageFailure{PageFailure::Step::read, rows.error()});
  EmbeddedPage page;
  std::vector<std::string> texts;
  // Gives an empty text when the row is not an object or the member is missing or not a text.
  auto text = [](const nlohmann::json& row, const char* key) {
    auto found = row.is_object() ? row.find(key) : row.end();
    return row.is_object() && found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  for (const auto& row : *rows) {
    std::optional<std::string> code;
    if (row.is_object() && row.contains("code") && row["code"].is_string()) code = row["code"].get<std::string>();
    std::vector<std::string> tags;
    if (row.is_object() && row.contains("tags") && row["tags"].is_array()) {
      std::vector<nlohmann::json> items(row["tags"].begin(), row["tags"].end());
      tags = base::json_string_list(items);
    }
    // Each row adds exactly one id and one text, even when the id is empty, so a position in `ids`
    // refers to the same function as that position in `texts`.
    page.ids.push_back(text(row, "id"));
    texts.push_back(function_embedding_text(text(row, "name"), text(row, "file"), code, tags));
  }
  // An empty page returns before the backend is called.
  if (texts.empty()) return page;
  auto vectors = embed_texts(config, texts);
  if (!vectors) return std::unexpected(PageFailure{PageFailure::Step::embed, vectors.error()});
  page.vectors = std::move(*vectors);
  return page;
}

}  // namespace kestrune::db::code_graph

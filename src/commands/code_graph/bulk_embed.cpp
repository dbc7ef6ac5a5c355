/*
 * Runs two threads around one small queue: one pages through functions without a vector, embeds
 * each page and queues the results, the other gathers queued items into write rounds. Both report
 * progress while they work, so "generating" and "writing" events can interleave. The caller's
 * thread holds the project's lock throughout, drops the vector index first, waits for both
 * threads, then creates the index again and adds up the counts. Each side closes its end of the
 * queue when it finishes, which is how the other one learns to stop.
 */
#include "commands/code_graph/bulk_embed.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "base/logger.h"
#include "commands/code_graph/embed_progress.h"
#include "db/code_graph/embedding_writes.h"
#include "db/code_graph/queries.h"
#include "db/code_graph/statistics.h"
#include "db/embedding_server_config.h"
#include "db/query.h"
#include "ingest/project_graph.h"
#include "shell/app_handle.h"

namespace kestrune::commands::code_graph {
namespace {

using nlohmann::json;
namespace graph = db::code_graph;
using Clock = std::chrono::steady_clock;

auto logger() { return base::logger_for("kestrune_lib::commands::code_graph"); }

// A bounded single-sender, single-receiver queue; `send` waits while it is full.
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // Returns false once the receiver has closed, also when that happens during the wait on a full
  // queue; the item is then not queued and the caller should stop.
  bool send(graph::EmbeddingItem item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < capacity_ || receiver_gone_; });
    if (receiver_gone_) return false;
    queue_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }
  // Nothing on time-out; `closed` set when the sender is done and the queue is empty.
  std::optional<graph::EmbeddingItem> receive_for(std::chrono::milliseconds timeout, bool& closed) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return !queue_.empty() || sender_done_; });
    return pop(closed);
  }
  // The closed flag is not passed on here; the next receive_for reports it.
  std::optional<graph::EmbeddingItem> try_receive() {
    std::lock_guard lock(mutex_);
    bool closed = false;
    return pop(closed);
  }
  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_done_ = true;
    changed_.notify_all();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    changed_.notify_all();
  }

 private:
  std::optional<graph::EmbeddingItem> pop(bool& closed) {
    if (queue_.empty()) {
      // Closed is reported only for an empty queue, so items queued before close_sender are still
      // handed out first.
      closed = sender_done_;
      return std::nullopt;
    }
    auto item = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return item;
  }

  std::size_t capacity_;
  std::mutex mutex_;
  // One condition variable serves both directions, so a change to the queue or to a flag wakes all
  // waiters.
  std::condition_variable changed_;
  std::deque<graph::EmbeddingItem> queue_;
  bool sender_done_ = false;
  bool receiver_gone_ = false;
};

struct Produced {
  std::uint64_t generated = 0;
  std::uint64_t unanswered = 0;  // texts the backend gave no vector for
};

// Pages by id until a page comes back empty or fails. A failure is logged and ends the loop, and
// what was queued before is still passed to the consumer.
Produced produce(shell::AppHandle& app, const graph::GraphAccess& access, const db::EmbeddingConfig& config,
                 BoundedQueue& queue, std::uint64_t batch_size, std::uint64_t total) {
  Produced out;
  std::uint64_t batch = 0;
  std::optional<std::string> after;
  for (;;) {
    auto page = graph::embed_unembedded_page(access, config, batch_size, after);
    if (!page && page.error().step == graph::PageFailure::Step::read) {
      logger()->error("Producer: error getting unembedded: {}", page.error().message);
      break;
    }
    if (!page) {
      logger()->error("Producer: embedding generation failed: {}", page.error().message);
      break;
    }
    if (page->ids.empty()) break;
    // The last id is copied before the loop below moves the ids out; reading it afterwards would
    // give a moved-from string.
    auto& [ids, vectors] = *page;
    // Rows come in id order; the next read starts after the last one, queued or not.
    after = ids.back();
    // A short answer from the backend leaves the tail of the page unpaired: 128 ids with 120
    // vectors queue 120 items and add 8 to unanswered.
    const std::size_t paired = std::min(ids.size(), vectors.size());
    out.unanswered += ids.size() - paired;
    for (std::size_t i = 0; i < paired; ++i) {
      if (!queue.send(graph::EmbeddingItem{std::move(ids[i]), std::move(vectors[i])})) {
        logger()->warn("Producer: consumer dropped, stopping");
        return out;
      }
      ++out.generated;
    }
    ++batch;
    emit_embed_progress(app, "generating",
                        json{{"batch", batch}, {"total_generated", out.generated}, {"total_to_embed", total}});
    if (after->empty()) break;  // a row without an id cannot be paged past
  }
  return out;
}

struct Consumed {
  std::uint64_t written = 0;
  std::uint64_t errors = 0;
};

// Waits for one item, then takes along whatever else is already queued, up to batch_size, and
// stores it as one round. It does not wait for a full round, so a slow backend leads to small
// writes rather than idle vectors.
Consumed consume(shell::AppHandle& app, BoundedQueue& queue, const graph::GraphAccess& access,
                 std::uint64_t batch_size, std::size_t concurrency, std::uint64_t total) {
  Consumed out;
  std::uint64_t write_batch = 0;
  for (;;) {
    bool closed = false;
    auto first = queue.receive_for(std::chrono::milliseconds(100), closed);
    if (!first) {
      // A time-out alone only repeats the wait; the loop ends when the queue is both closed and
      // drained.
      if (closed) return out;
      continue;
    }
    std::vector<graph::EmbeddingItem> buffer;
    buffer.push_back(std::move(*first));
    while (buffer.size() < batch_size) {
      auto next = queue.try_receive();
      if (!next) break;
      buffer.push_back(std::move(*next));
    }
    // Taken before the buffer is moved into the store call.
    const std::size_t count = buffer.size();
    auto report = graph::store_embeddings(access, std::move(buffer), concurrency);
    out.written += report.written;
    out.errors += report.failed;
    ++write_batch;
    emit_embed_progress(app, "writing",
                        json{{"write_batch", write_batch},
                             {"batch_size", count},
                             {"total_written", out.written},
                             {"total_to_embed", total},
                             {"writes_per_second", rate_json(report.writes_per_second)},
                             {"concurrency", concurrency}});
  }
}

}  // namespace

std::expected<json, std::string> bulk_embed(shell::AppHandle& app, db::DatabaseHandle& database, const std::string& ns,
                                            std::optional<std::uint64_t> batch_size,
                                            const db::EmbeddingConfig& config) {
  // One project's ingests, clears and embedding runs go one at a time.
  auto exclusive = ingest::ProjectGraph::exclusive(ns);
  const auto access = graph::project_access(database, ns);
  const std::uint64_t batch = batch_size.value_or(kDefaultEmbedBatch);
  const std::size_t concurrency = graph::kWriteConcurrency;
  const auto started = Clock::now();
  std::uint64_t total = 0;
  {
    // Both early returns come before the drop, so a failed start leaves the index in place. The
    // lease ends with this block, and later steps get their own through access.
    auto lease = access();
    if (!lease) return std::unexpected(lease.error());
    auto counted = db::db_query(*lease->client, "SELECT count() AS c FROM code_function WHERE " +
                                                    std::string(graph::kHasNoVector) + " GROUP ALL;");
    if (!counted) return std::unexpected(counted.error());
    total = graph::count_of(*counted);
    (void)db::db_query(*lease->client, kDropVectorIndex);
  }
  logger()->info("Dropped HNSW index for bulk embedding ({} functions to embed)", total);
  emit_embed_progress(app, "preparing", json{{"message", "Dropped HNSW index for bulk loading"}, {"total_to_embed", total}});

  BoundedQueue queue(kEmbedQueueCapacity);
  auto producer = std::async(std::launch::async, [&] {
    Produced produced;
    // The exception is caught inside the thread so that close_sender is reached; without that call
    // the consumer would go on polling for ever.
    try {
      produced = produce(app, access, config, queue, batch, total);
    } catch (const std::exception& error) {
      logger()->error("Producer ended abnormally: {}", error.what());
      produced = {};
    }
    queue.close_sender();
    return produced;
  });
  // Closing the receiver matters when the consumer ends early: a producer waiting on a full queue
  // wakes, gets false from send and stops, so the get calls below return.
  auto consumer = std::async(std::launch::async, [&] {
    Consumed consumed;
    try {
      consumed = consume(app, queue, access, batch, concurrency, total);
    } catch (const std::exception& error) {
      logger()->error("Consumer ended abnormally: {}", error.what());
      consumed = {};
    }
    queue.close_receiver();
    return consumed;
  });
  const Produced produced = producer.get();
  const Consumed consumed = consumer.get();
  // Texts without a vector and failed writes count alike: 8 unanswered and 2 failed give 10
  // errors.
  const std::uint64_t errors = consumed.errors + produced.unanswered;

  const double pipeline_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // The clock started before the count and the index drop, so their time is part of the rate. The
  // floor keeps a near-zero time from inflating it: 5 writes in 0.0002 s give 5000 per second, not
  // 25000.
  const double rate = static_cast<double>(consumed.written) / std::max(pipeline_seconds, 0.001);
  logger()->info("Pipeline complete: generated={}, written={}, errors={}, elapsed={:.2f}s, overall={:.0f} writes/s, "
                 "concurrency={}",
                 produced.generated, consumed.written, errors, pipeline_seconds, rate, concurrency);
  emit_embed_progress(app, "indexing", json{{"message", "Rebuilding HNSW vector index..."},
                                            {"total_written", consumed.written},
                                            {"total_to_embed", total}});
  const auto index_started = Clock::now();
  bool index_ok = false;
  {
    auto lease = access();
    // A failed rebuild shows as ok=false in the log, and the run still returns its counts.
    index_ok = lease && db::db_query(*lease->client, kCreateVectorIndex).has_value();
  }
  const auto index_elapsed = Clock::now() - index_started;
  logger()->info("HNSW index rebuild: ok={}, elapsed={:.2f}s", index_ok,
                 std::chrono::duration<double>(index_elapsed).count());
  // elapsed_ms runs from before the first count to after the rebuild, so it includes
  // index_rebuild_ms; writes_per_second leaves the rebuild out.
  json result{{"total_embedded", consumed.written},
              {"total_generated", produced.generated},
              {"errors", errors},
              {"elapsed_ms", whole_ms(Clock::now() - started)},
              {"writes_per_second", rate_json(rate)},
              {"index_rebuild_ms", whole_ms(index_elapsed)},
              {"concurrency", concurrency},
              {"pipeline", true}};
  emit_embed_progress(app, "complete",
                      json{{"total_generated", produced.generated},
                           {"total_written", consumed.written},
                           {"total_to_embed", total},
                           {"total_errors", errors},
                           {"elapsed_ms", result["elapsed_ms"]},
                           {"writes_per_second", result["writes_per_second"]},
                           {"index_rebuild_ms", result["index_rebuild_ms"]},
                           {"concurrency", concurrency}});
  return result;
}

std::expected<json, std::string> graph_embed(const GraphEmbedArgs& args, db::DatabaseHandle& database,
                                             shell::AppHandle& app) {
  return bulk_embed(app, database, args.ns, args.batch_size, db::embedding_server_config());
}

}  // namespace kestrune::commands::code_graph

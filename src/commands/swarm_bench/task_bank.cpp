#include "commands/swarm_bench/task_bank.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "commands/swarm_bench/bench_paths.h"
#include "commands/swarm_bench/task_files.h"

namespace kestrune::commands::swarm_bench {

namespace fs = std::filesystem;

namespace {

struct CatalogueRow {
  std::string_view id;
  std::string_view name;
  TaskCategory category;
  TaskDifficulty difficulty;
  std::string_view go_module;
  std::string_view description;
};

using C = TaskCategory;
using D = TaskDifficulty;

constexpr CatalogueRow kCatalogue[] = {
    {"lru-cache", "LRU Cache", C::data_structures, D::medium, "lrucache",
     "Implement a least-recently-used cache with fixed capacity, supporting Get and Put with O(1) operations."},
    {"min-heap", "Min Heap", C::data_structures, D::easy, "minheap",
     "Implement a min-heap of integers supporting Push, Pop, Peek, and Len operations."},
    {"trie", "Trie (Prefix Tree)", C::data_structures, D::medium, "trie",
     "Implement a prefix tree supporting Insert, Search, StartsWith, and Delete operations."},
    {"linked-list", "Doubly Linked List", C::data_structures, D::easy, "linkedlist",
     "Implement a doubly linked list with PushFront, PushBack, Remove, Find, and ToSlice operations."},
    {"stack-queue", "Stack from Queues", C::data_structures, D::easy, "stackqueue",
     "Implement a LIFO stack using two internal queues with Push, Pop, Peek, and Len."},
    {"merge-sort", "Merge Sort", C::algorithms, D::easy, "mergesort",
     "Implement merge sort that returns a new sorted slice without modifying the input."},
    {"dijkstra", "Dijkstra's Shortest Path", C::algorithms, D::medium, "dijkstra",
     "Implement Dijkstra's algorithm on a weighted directed graph to find shortest distances from a source."},
    {"binary-search", "Binary Search Variants", C::algorithms, D::easy, "binarysearch",
     "Implement Search, LowerBound, and UpperBound binary search variants on sorted slices."},
    {"topological-sort", "Topological Sort", C::algorithms, D::medium, "toposort",
     "Implement topological sort on a DAG, returning an error if the graph has a cycle."},
    {"knapsack", "0/1 Knapsack", C::algorithms, D::medium, "knapsack",
     "Solve the 0/1 knapsack problem returning maximum total value and the selected item indices."},
    {"bounded-channel", "Bounded Channel", C::concurrency, D::medium, "boundedchannel",
     "Implement a thread-safe bounded channel with blocking Send, Receive, and Close operations."},
    {"worker-pool", "Worker Pool", C::concurrency, D::medium, "workerpool",
     "Implement a fixed-size worker pool that concurrently executes submitted functions."},
    {"rate-limiter", "Token Bucket Rate Limiter", C::concurrency, D::medium, "ratelimiter",
     "Implement a token bucket rate limiter with configurable rate and burst, supporting Allow and Wait."},
    {"rwlock", "Readers-Writer Lock", C::concurrency, D::hard, "rwlock",
     "Implement a readers-writer lock allowing multiple concurrent readers or a single writer."},
    {"pipeline", "Concurrent Pipeline", C::concurrency, D::medium, "pipeline",
     "Implement a concurrent pipeline with Generator, Map, Filter, Merge, and Take stages."},
    {"json-parser", "JSON Parser", C::string_processing, D::hard, "jsonparser",
     "Parse a JSON string into Go values: strings, numbers, booleans, null, arrays, and objects."},
    {"regex-matcher", "Regex Matcher", C::string_processing, D::hard, "regexmatcher",
     "Implement regex matching supporting '.', '*', '+', '?', character classes, and anchors."},
    {"string-calculator", "String Calculator", C::string_processing, D::medium, "stringcalc",
     "Parse and evaluate arithmetic expressions with +, -, *, /, parentheses, and operator precedence."},
    {"url-parser", "URL Parser", C::string_processing, D::medium, "urlparser",
     "Parse URLs into components: scheme, user, host, port, path, query parameters, and fragment."},
    {"markdown-bold-italic", "Markdown Bold/Italic", C::string_processing, D::easy, "markdown",
     "Convert markdown bold (**) and italic (*) markers to HTML <strong> and <em> tags."},
    {"key-value-store", "Key-Value Store with TTL", C::systems, D::medium, "kvstore",
     "Implement an in-memory key-value store with optional TTL, supporting Set, Get, Delete, and Keys."},
    {"bloom-filter", "Bloom Filter", C::systems, D::medium, "bloomfilter",
     "Implement a space-efficient probabilistic set with configurable false positive rate."},
    {"ring-buffer", "Ring Buffer", C::systems, D::easy, "ringbuffer",
     "Implement a fixed-size circular buffer supporting Write, Read, Peek, Len, and Cap."},
    {"lsm-memtable", "LSM Memtable", C::systems, D::hard, "memtable",
     "Implement an LSM-tree memtable (sorted in-memory structure) with Put, Get, Delete, and Range."},
    {"consistent-hash", "Consistent Hash Ring", C::systems, D::hard, "consistenthash",
     "Implement a consistent hashing ring with virtual nodes, supporting Add, Remove, and Get."},
    {"b-tree", "B-Tree", C::data_structures, D::hard, "btree",
     "Implement a B-Tree with configurable minimum degree supporting Insert, Search, Delete, InOrder traversal, "
     "and property-preserving rebalancing on delete (merge/redistribute)."},
    {"skip-list", "Skip List", C::data_structures, D::hard, "skiplist",
     "Implement a probabilistic skip list with deterministic seeded random levels, supporting Insert, Search, "
     "Delete, Len, and Range queries on ordered key-value pairs."},
    {"aho-corasick", "Aho-Corasick Multi-Pattern Search", C::algorithms, D::hard, "ahocorasick",
     "Implement the Aho-Corasick automaton with trie construction, failure links, and dictionary suffix links for "
     "simultaneous multi-pattern string matching."},
    {"mvcc-store", "MVCC Key-Value Store", C::concurrency, D::hard, "mvccstore",
     "Implement a multi-version concurrency control key-value store with snapshot isolation, read-own-writes, "
     "write-write conflict detection, and concurrent transaction support."},
    {"rope", "Rope Data Structure", C::string_processing, D::hard, "rope",
     "Implement a rope (balanced binary tree of string fragments) supporting Concat, Split, Insert, Delete, Index, "
     "and Substring with persistent/functional semantics."},
};

const CatalogueRow* find_row(std::string_view id) {
  for (const CatalogueRow& row : kCatalogue) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

BenchTask task_of(const CatalogueRow& row) {
  return BenchTask{.id = std::string(row.id),
                   .name = std::string(row.name),
                   .category = row.category,
                   .difficulty = row.difficulty,
                   .description = std::string(row.description),
                   .template_path = std::string(row.id) + "/template.go",
                   .test_path = std::string(row.id) + "/solution_test.go",
                   .go_module = std::string(row.go_module)};
}

std::string errno_text() { return std::strerror(errno); }

std::expected<void, std::string> write_whole(const fs::path& path, std::string_view text, std::string_view name) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out) return std::unexpected("Failed to write " + std::string(name) + ": " + errno_text());
  return {};
}

}  // namespace

std::string go_mod_text(std::string_view go_module) { return "module " + std::string(go_module) + "\n\ngo 1.21\n"; }

std::vector<BenchTask> builtin_bench_tasks() {
  std::vector<BenchTask> tasks;
  tasks.reserve(std::size(kCatalogue));
  for (const CatalogueRow& row : kCatalogue) tasks.push_back(task_of(row));
  return tasks;
}

std::optional<BenchTaskFiles> builtin_bench_files(std::string_view id) {
  const CatalogueRow* row = find_row(id);
  if (row == nullptr) return std::nullopt;
  for (const EmbeddedTaskFiles& files : embedded_task_files()) {
    if (files.id == id) {
      return BenchTaskFiles{std::string(files.template_go), std::string(files.test_go), go_mod_text(row->go_module)};
    }
  }
  return std::nullopt;
}

std::expected<BenchTaskDetail, std::string> bench_task_detail(std::string_view id) {
  const CatalogueRow* row = find_row(id);
  if (row == nullptr) return std::unexpected("Task " + std::string(id) + " not found");
  auto files = builtin_bench_files(id);
  if (!files) return std::unexpected("Task files not found for " + std::string(id));
  BenchTask task = task_of(*row);
  return BenchTaskDetail{.id = std::move(task.id),
                         .name = std::move(task.name),
                         .category = task.category,
                         .difficulty = task.difficulty,
                         .description = std::move(task.description),
                         .template_path = std::move(task.template_path),
                         .test_path = std::move(task.test_path),
                         .go_module = std::move(task.go_module),
                         .template_content = std::move(files->template_go),
                         .test_content = std::move(files->test_go),
                         .go_mod_content = std::move(files->go_mod)};
}

std::expected<BenchTask, std::string> save_custom_task(const TaskSavePayload& payload) {
  if (auto plain = check_plain_id("task id", payload.id); !plain) return std::unexpected(plain.error());
  auto root = custom_tasks_dir();
  if (!root) return std::unexpected(root.error());
  const fs::path folder = *root / payload.id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("Failed to create task dir: " + ec.message());
  if (auto written = write_whole(folder / "template.go", payload.template_content, "template.go"); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = write_whole(folder / "solution_test.go", payload.test_content, "solution_test.go"); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = write_whole(folder / "go.mod", go_mod_text(payload.go_module), "go.mod"); !written) {
    return std::unexpected(written.error());
  }
  return BenchTask{.id = payload.id,
                   .name = payload.name,
                   .category = payload.category,
                   .difficulty = payload.difficulty,
                   .description = payload.description,
                   .template_path = "",
                   .test_path = "",
                   .go_module = payload.go_module};
}

std::expected<void, std::string> delete_custom_task(std::string_view id) {
  if (auto plain = check_plain_id("task id", id); !plain) return std::unexpected(plain.error());
  auto root = custom_tasks_dir();
  if (!root) return std::unexpected(root.error());
  const fs::path folder = *root / std::string(id);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return {};
  fs::remove_all(folder, ec);
  if (ec) return std::unexpected("Failed to delete task dir: " + ec.message());
  return {};
}

}  // namespace kestrune::commands::swarm_bench

/*
 * Gives a project's functions ready-made vectors from a JSONL file instead of computing them. The
 * file is read into chunks grouped by document, each function row is paired with a document by its
 * file path and then with a chunk by its code or name, and the chunk's vector is stored for the
 * function. Matching happens in memory with no lease held; the vector index is dropped only once
 * there is something to write and is created again after the writes.
 */
#include "commands/code_graph/embedding_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/logger.h"
#include "base/utf8.h"
#include "commands/code_graph/embed_progress.h"
#include "db/code_graph/embedding_writes.h"
#include "db/code_graph/queries.h"
#include "db/query.h"
#include "ingest/project_graph.h"

namespace kestrune::commands::code_graph {
namespace {

using nlohmann::json;
namespace graph = db::code_graph;
using Clock = std::chrono::steady_clock;

auto logger() { return base::logger_for("kestrune_lib::commands::code_graph"); }

// A missing key, a value that is not a string and a row that is not an object all read as empty
// text, which the matching below treats as no information.
std::string text_of(const json& row, const char* key) {
  if (!row.is_object()) return {};
  auto found = row.find(key);
  return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + json(texts[i]).dump();
  return out + "]";
}

std::string two_decimals(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
  return buffer;
}

// Skips blank lines and lines starting with "//", and cuts surrounding white space. The result is
// a view into the given code, so it must not outlive that text.
std::string_view first_significant_line(std::string_view code) {
  while (!code.empty()) {
    const auto end = code.find('\n');
    std::string_view line = code.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::trim_whitespace(line);
    if (!line.empty() && !line.starts_with("//")) return line;
    if (end == std::string_view::npos) break;
    code.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

// Stops at the first line that is not UTF-8, not JSON or has no string doc_id, and returns no
// chunks then. A vector of the wrong length only drops its own chunk.
std::expected<ChunkMap, std::string> read_embedding_chunks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("Open JSONL: " + std::string(std::strerror(errno ? errno : ENOENT)));
  std::vector<char> buffer(8192);
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  ChunkMap chunks;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!base::is_valid_utf8(line)) return std::unexpected("Read line: stream did not contain valid UTF-8");
    if (base::trim_whitespace(line).empty()) continue;
    json value;
    try {
      value = json::parse(line);
    } catch (const json::parse_error&) {
      return std::unexpected("Parse JSON: line " + std::to_string(number) + " is not JSON");
    }
    if (!value.is_object() || !value.contains("doc_id") || !value["doc_id"].is_string()) {
      return std::unexpected("Missing doc_id");
    }
    EmbeddingChunk chunk;
    // A missing, negative or fractional index leaves the chunk's default in place.
    if (const auto& index = value.value("chunk_index", json()); index.is_number_unsigned()) {
      chunk.chunk_index = index.get<std::uint64_t>();
    } else if (index.is_number_integer() && index.get<std::int64_t>() >= 0) {
      chunk.chunk_index = static_cast<std::uint64_t>(index.get<std::int64_t>());
    }
    chunk.text = text_of(value, "text");
    chunk.vector = graph::parse_embedding(value.value("embedding", json()));
    // The test stands before the map is touched, so a document whose chunks are all dropped gets
    // no entry.
    if (chunk.vector.size() != kEmbeddingDimension) continue;
    chunks[value["doc_id"].get<std::string>()].push_back(std::move(chunk));
  }
  if (in.bad()) return std::unexpected("Read line: " + std::string(std::strerror(errno ? errno : EIO)));
  // choose_chunk takes the first chunk that fits, so the order decides; equal indexes keep the
  // file's order.
  for (auto& [doc, list] : chunks) {
    std::stable_sort(list.begin(), list.end(),
                     [](const EmbeddingChunk& a, const EmbeddingChunk& b) { return a.chunk_index < b.chunk_index; });
  }
  return chunks;
}

// Tries the path as it is, then with "lib/" or "std/" removed or added, then any document with the
// same file name. For "std/mem.zig" the order is "std/mem.zig", "lib/std/mem.zig", "mem.zig",
// "std/std/mem.zig". The pointer leads into the map and holds while the map is unchanged.
const std::vector<EmbeddingChunk>* find_document(const ChunkMap& chunks, std::string_view file) {
  auto exact = [&chunks](const std::string& key) -> const std::vector<EmbeddingChunk>* {
    auto found = chunks.find(key);
    return found == chunks.end() ? nullptr : &found->second;
  };
  const std::string name(file);
  std::vector<std::string> candidates{name};
  if (file.starts_with("lib/")) candidates.push_back(name.substr(4));
  candidates.push_back("lib/" + name);
  if (file.starts_with("std/")) candidates.push_back(name.substr(4));
  candidates.push_back("std/" + name);
  for (const auto& candidate : candidates) {
    if (auto document = exact(candidate)) return document;
  }
  const auto slash = file.rfind('/');
  const std::string base(slash == std::string_view::npos ? file : file.substr(slash + 1));
  // An empty path or one ending in a slash has no file name to compare.
  if (base.empty()) return nullptr;
  for (const auto& [doc, list] : chunks) {
    // The slash makes the name match whole: base "mem.zig" fits "a/mem.zig" but not "a/xmem.zig".
    // The first hit in the map's order wins.
    if (doc == base || doc.ends_with("/" + base)) return &list;
  }
  return nullptr;
}

// The code's first real line is looked for in every chunk before the name is tried. Null when
// neither is found.
const EmbeddingChunk* choose_chunk(const std::vector<EmbeddingChunk>& document, std::string_view code,
                                   std::string_view name) {
  if (!code.empty()) {
    const std::string_view line = first_significant_line(code);
    if (!line.empty()) {
      for (const auto& chunk : document) {
        if (chunk.text.find(line) != std::string::npos) return &chunk;
      }
    }
  }
  if (name.empty()) return nullptr;
  // For the name add these are "fn add(", "fn add (", "const add =" and "test "add""; the
  // character after the name keeps addAll from matching. An early chunk wins over an early
  // pattern, as chunks are the outer loop.
  const std::string n(name);
  const std::string patterns[] = {"fn " + n + "(", "fn " + n + " (", "const " + n + " =", "test \"" + n + "\""};
  for (const auto& chunk : document) {
    for (const auto& pattern : patterns) {
      if (chunk.text.find(pattern) != std::string::npos) return &chunk;
    }
  }
  return nullptr;
}

std::expected<json, std::string> import_embeddings(shell::AppHandle& app, db::DatabaseHandle& database,
                                                   const std::string& ns, const std::string& jsonl_path) {
  const auto started = Clock::now();
  emit_embed_progress(app, "loading", json{{"message", "Reading JSONL file..."}});
  auto chunks = read_embedding_chunks(jsonl_path);
  if (!chunks) return std::unexpected(chunks.error());
  std::size_t total_chunks = 0;
  for (const auto& [doc, list] : *chunks) total_chunks += list.size();
  logger()->info("Loaded {} chunks from {} files in {}s", total_chunks, chunks->size(),
                 two_decimals(std::chrono::duration<double>(Clock::now() - started).count()));
  emit_embed_progress(app, "loaded", json{{"total_chunks", total_chunks}, {"files", chunks->size()}});

  // Taken after the file is read, so a long or failing read does not hold up other work on the
  // project.
  auto exclusive = ingest::ProjectGraph::exclusive(ns);
  const auto access = graph::project_access(database, ns);
  std::vector<json> rows;
  {
    // All functions are read, with or without a vector, and the lease is given back before the
    // matching.
    auto lease = access();
    if (!lease) return std::unexpected(lease.error());
    auto fetched = db::db_query(*lease->client, "SELECT id, name, file, code, line_start, line_end FROM code_function;");
    if (!fetched) return std::unexpected("Fetch functions: " + fetched.error());
    rows = std::move(*fetched);
  }
  // Up to five paths from each side go to the log and the event, so a difference in how paths are
  // written can be seen.
  std::vector<std::string> chunk_sample, db_sample;
  for (const auto& [doc, list] : *chunks) {
    if (chunk_sample.size() == 5) break;
    chunk_sample.push_back(doc);
  }
  for (const auto& row : rows) {
    if (db_sample.size() == 5) break;
    if (row.is_object() && row.contains("file") && row["file"].is_string()) db_sample.push_back(row["file"]);
  }
  logger()->info("Fetched {} functions for matching", rows.size());
  logger()->info("JSONL doc_ids sample: {}", quoted_list(chunk_sample));
  logger()->info("DB file paths sample: {}", quoted_list(db_sample));
  emit_embed_progress(app, "matching", json{{"total_functions", rows.size()},
                                            {"total_chunks", total_chunks},
                                            {"chunk_files_sample", chunk_sample},
                                            {"db_files_sample", db_sample}});

  std::vector<graph::EmbeddingItem> matches;
  std::uint64_t unmatched = 0, no_file = 0;
  for (const auto& row : rows) {
    // A row without an id is counted on neither side, so matched and unmatched can add up to less
    // than total_functions.
    if (!row.is_object() || !row.contains("id")) continue;
    const auto* document = find_document(*chunks, text_of(row, "file"));
    // no_file is a part of unmatched: of 10 functions, 6 matched, 1 without a document and 3
    // without a chunk give unmatched 4 and no_file 1.
    if (!document) {
      ++unmatched;
      ++no_file;
      continue;
    }
    const auto* chunk = choose_chunk(*document, text_of(row, "code"), text_of(row, "name"));
    if (!chunk) {
      ++unmatched;
      continue;
    }
    // The vector is copied, since several functions can match the same chunk.
    matches.push_back(graph::EmbeddingItem{text_of(row, "id"), chunk->vector});
  }
  const std::uint64_t matched = matches.size();
  logger()->info("Matched {}/{} functions ({} unmatched, {} no file match)", matched, rows.size(), unmatched, no_file);
  emit_embed_progress(app, "matched",
                      json{{"matched", matched}, {"unmatched", unmatched}, {"total_functions", rows.size()}});
  // Ends before the drop, so the index is left as it was.
  if (matched == 0) {
    return json{{"matched", 0},
                {"unmatched", unmatched},
                {"written", 0},
                {"errors", 0},
                {"message", "No functions matched to chunks. Check file path alignment."}};
  }

  {
    auto lease = access();
    // The result is ignored: if the index was not dropped, the later create finds it and changes
    // nothing, because it says IF NOT EXISTS.
    if (lease) (void)db::db_query(*lease->client, kDropVectorIndex);
  }
  logger()->info("Dropped HNSW index for bulk import");
  emit_embed_progress(app, "writing", json{{"message", "Writing embeddings to DB..."},
                                           {"total", matched},
                                           {"matched", matched},
                                           {"total_functions", rows.size()}});
  // Never fails as a whole; whatever failed is counted, and the index comes back either way.
  auto report = graph::store_embeddings(access, std::move(matches), graph::kWriteConcurrency);
  emit_embed_progress(app, "indexing", json{{"message", "Rebuilding HNSW vector index..."},
                                            {"written", report.written},
                                            {"matched", matched},
                                            {"total_functions", rows.size()}});
  const auto index_started = Clock::now();
  {
    auto lease = access();
    if (lease) (void)db::db_query(*lease->client, kCreateVectorIndex);
  }
  const auto index_elapsed = Clock::now() - index_started;
  const auto elapsed = Clock::now() - started;
  logger()->info("Import complete: matched={}, written={}, errors={}, index_rebuild={}s, total={}s", matched,
                 report.written, report.failed, two_decimals(std::chrono::duration<double>(index_elapsed).count()),
                 two_decimals(std::chrono::duration<double>(elapsed).count()));
  // elapsed_ms counts from before the file was read and includes the rebuild.
  json result{{"matched", matched},
              {"unmatched", unmatched},
              {"written", report.written},
              {"errors", report.failed},
              {"index_rebuild_ms", whole_ms(index_elapsed)},
              {"elapsed_ms", whole_ms(elapsed)}};
  emit_embed_progress(app, "complete", result);
  return result;
}

std::expected<json, std::string> graph_import_embeddings(const GraphImportEmbeddingsArgs& args,
                                                         db::DatabaseHandle& database, shell::AppHandle& app) {
  return import_embeddings(app, database, args.ns, args.jsonl_path);
}

}  // namespace kestrune::commands::code_graph

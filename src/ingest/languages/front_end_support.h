#pragma once
// What the front ends share beyond the tree helpers: record building, the uppercase rule, and
// the compiled-once query sets (a query set is constant, so it is compiled on first use and
// shared; the records come out as if compiled per file).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/languages/parsed_records.h"
#include "ingest/languages/tree.h"

namespace kestrune::ingest::languages {

inline ParsedFunction make_record(std::string_view name, const std::string& path, std::string qualified_id,
                                  TSNode definition, std::string_view language, std::vector<std::string> tags,
                                  std::optional<std::string> code) {
  ParsedFunction f;
  f.name = std::string(name);
  f.file = path;
  f.qualified_id = std::move(qualified_id);
  f.line_start = ts::start_line(definition);
  f.line_end = ts::end_line(definition);
  f.language = std::string(language);
  f.tags = std::move(tags);
  f.code = std::move(code);
  return f;
}

// True when the first character is an uppercase letter: ASCII A-Z or Unicode Uppercase.
bool starts_uppercase(std::string_view name);

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Appends `tag` unless an equal tag is already there.
inline void push_unique(std::vector<std::string>& tags, std::string_view tag) {
  for (const auto& t : tags) {
    if (t == tag) return;
  }
  tags.emplace_back(tag);
}
inline bool has_tag(const std::vector<std::string>& tags, std::string_view tag) {
  for (const auto& t : tags) {
    if (t == tag) return true;
  }
  return false;
}

// A capture a front end reads by index: the position of its query among the texts and its name.
struct CaptureSlot {
  std::uint32_t* index;
  std::size_t query;
  std::string_view name;
};

// A front end's query set: every text compiled, then every capture's index written to its slot.
// The first failure (a query that does not compile, a missing capture) is the error.
std::expected<std::vector<ts::QueryPtr>, std::string> compile_queries(const TSLanguage* language,
                                                                     std::span<const std::string_view> texts,
                                                                     std::span<const CaptureSlot> captures);

// The query set of a front end whose Queries keeps the compiled texts in `q`: compiles them into
// `queries`, whose capture indexes `captures` points at, and hands it back.
template <class Queries>
std::expected<Queries, std::string> compiled_into(Queries& queries, const TSLanguage* language,
                                                  std::span<const std::string_view> texts,
                                                  std::span<const CaptureSlot> captures) {
  auto compiled = compile_queries(language, texts, captures);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  queries.q = std::move(*compiled);
  return std::move(queries);
}

// What `build` makes, made on first use and shared after: a query set is constant.
template <auto build>
const auto& built_once() {
  static const auto value = build();
  return value;
}

// Every node that `capture` of the query marks below `node`, in match order, as a call made by
// `caller`.
void collect_calls(const TSQuery& query, TSNode node, std::uint32_t capture, std::string_view source,
                   const std::string& caller, std::vector<ParsedCall>& calls);

}  // namespace kestrune::ingest::languages

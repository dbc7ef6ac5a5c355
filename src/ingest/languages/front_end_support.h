#pragma once
// What the front ends share beyond the tree helpers: record building, the uppercase rule, and
// the compiled-once query sets (a query set is constant, so it is compiled on first use and
// shared; the records come out as if compiled per file).

#include <expected>
#include <optional>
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

// Compiles each text against the grammar, in order.
std::expected<std::vector<ts::QueryPtr>, std::string> compile_all(const TSLanguage* language,
                                                                 std::initializer_list<std::string_view> texts);

}  // namespace kestrune::ingest::languages

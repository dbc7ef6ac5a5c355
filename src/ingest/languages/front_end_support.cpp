/*
 * Compiles a front end's query texts, resolves capture names to numeric indexes, gathers call
 * records and tests names for a leading capital. Compiled queries keep the order of their texts,
 * because slots refer to them by position. Indexes are written only after every text has compiled,
 * and call gathering later compares captured nodes with such an index.
 */
#include "ingest/languages/front_end_support.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kestrune::ingest::languages {
namespace {

std::expected<std::vector<ts::QueryPtr>, std::string> compile_all(const TSLanguage* language,
                                                                 std::span<const std::string_view> texts) {
  std::vector<ts::QueryPtr> out;
  for (std::string_view text : texts) {
    auto query = ts::compile(language, text);
    if (!query) return std::unexpected(std::move(query.error()));
    out.push_back(std::move(*query));
  }
  return out;
}

}  // namespace

bool starts_uppercase(std::string_view name) {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  // ASCII is settled without ICU. Otherwise U8_NEXT decodes one code point and leaves c negative
  // on malformed UTF-8, which gives false.
  if (first < 0x80) return first >= 'A' && first <= 'Z';
  UChar32 c = 0;
  std::int32_t i = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(name.data()), i, static_cast<std::int32_t>(name.size()), c);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE);
}

std::expected<std::vector<ts::QueryPtr>, std::string> compile_queries(const TSLanguage* language,
                                                                     std::span<const std::string_view> texts,
                                                                     std::span<const CaptureSlot> captures) {
  auto compiled = compile_all(language, texts);
  if (!compiled) return compiled;
  for (const CaptureSlot& capture : captures) {
    auto index = ts::capture_index(*compiled->at(capture.query), capture.name);
    // Slots ahead of the failing one have already been written, so a caller must discard its
    // indexes on error.
    if (!index) return std::unexpected(std::move(index.error()));
    *capture.index = *index;
  }
  return compiled;
}

void collect_calls(const TSQuery& query, TSNode node, std::uint32_t capture, std::string_view source,
                   const std::string& caller, std::vector<ParsedCall>& calls) {
  ts::for_each_match(query, node, [&](const ts::Match& match) {
    for (const auto& [index, captured] : match.captures) {
      if (index == capture) calls.push_back({caller, std::string(ts::text(captured, source))});
    }
    return true;
  });
}

}  // namespace kestrune::ingest::languages

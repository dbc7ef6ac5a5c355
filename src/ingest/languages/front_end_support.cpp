#include "ingest/languages/front_end_support.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kestrune::ingest::languages {

bool starts_uppercase(std::string_view name) {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  if (first < 0x80) return first >= 'A' && first <= 'Z';
  UChar32 c = 0;
  std::int32_t i = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(name.data()), i, static_cast<std::int32_t>(name.size()), c);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE);
}

std::expected<std::vector<ts::QueryPtr>, std::string> compile_all(const TSLanguage* language,
                                                                 std::initializer_list<std::string_view> texts) {
  std::vector<ts::QueryPtr> out;
  for (std::string_view text : texts) {
    auto query = ts::compile(language, text);
    if (!query) return std::unexpected(std::move(query.error()));
    out.push_back(std::move(*query));
  }
  return out;
}

}  // namespace kestrune::ingest::languages

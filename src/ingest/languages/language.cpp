/*
 * Maps file names to languages and languages to their stored names. extension_of drops the dot,
 * which is the form from_extension expects.
 */
#include "ingest/languages/language.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestrune::ingest::languages {

Language from_extension(std::string_view extension) {
  // "h" maps to C, so a C++ header with that extension is parsed with the C grammar.
  static constexpr std::array<std::pair<std::string_view, Language>, 19> kTable{{
      {"rs", Language::Rust},     {"ts", Language::TypeScript}, {"tsx", Language::TypeScript},
      {"js", Language::JavaScript}, {"jsx", Language::JavaScript}, {"py", Language::Python},
      {"zig", Language::Zig},     {"go", Language::Go},         {"c", Language::C},
      {"h", Language::C},         {"cc", Language::Cpp},        {"hh", Language::Cpp},
      {"cpp", Language::Cpp},     {"cxx", Language::Cpp},       {"c++", Language::Cpp},
      {"hpp", Language::Cpp},     {"hxx", Language::Cpp},       {"h++", Language::Cpp},
      {"ipp", Language::Cpp},
  }};
  for (const auto& [ext, language] : kTable) {
    if (ext == extension) return language;
  }
  // Swift is matched outside the table, whose size is fixed at 19 entries; a new table row needs
  // that number raised.
  if (extension == "swift") return Language::Swift;
  return Language::Unknown;
}

std::string_view database_name(Language language) {
  switch (language) {
    case Language::Rust: return "rust";
    case Language::TypeScript: return "typescript";
    case Language::JavaScript: return "javascript";
    case Language::Python: return "python";
    case Language::Zig: return "zig";
    case Language::Go: return "go";
    case Language::C: return "c";
    case Language::Cpp: return "cpp";
    case Language::Swift: return "swift";
    case Language::Unknown: break;
  }
  return "unknown";
}

std::string_view extension_of(std::string_view file_name) {
  if (file_name == "..") return {};
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  // "a.tar.gz" gives "gz". For "name." the start equals the length, which substr allows, and the
  // result is empty. The view points into file_name and must not outlive its text.
  return file_name.substr(dot + 1);
}

}  // namespace kestrune::ingest::languages

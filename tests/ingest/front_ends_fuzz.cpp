// Arbitrary text through each language's parse and front end: the first byte chooses the
// language, the rest is the source (its top bit whether code is kept). Every file gives records
// or one error; each symbol is of the file, its lines in order, and the records are written and
// read back unchanged, as the ingest writer stores them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ingest/languages/parse_file.h"
#include "records/records.h"

using namespace kestrune;
using namespace kestrune::ingest::languages;

namespace {

constexpr Language kLanguages[] = {Language::Rust, Language::TypeScript, Language::JavaScript, Language::Python,
                                   Language::Zig,  Language::Go,         Language::C,          Language::Cpp,
                                   Language::Swift};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Language language = kLanguages[data[0] % std::size(kLanguages)];
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto parsed = parse_source(source, "fuzz/input", language, data[0] & 0x80);
  if (!parsed) return 0;
  for (const auto& function : parsed->functions) {
    if (function.line_start > function.line_end) std::abort();
    if (function.file != "fuzz/input") std::abort();
  }
  const std::string written = records::to_text(*parsed);
  auto back = records::from_text<ParsedFile>(written);
  if (!back || records::to_text(*back) != written) std::abort();
  return 0;
}

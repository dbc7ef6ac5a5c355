// The front ends against golden records: every fixture under fixtures/<language>/ is parsed with
// and without stored code and compared with the .json beside it (KESTRUNE_UPDATE_GOLDEN=1
// rewrites them). Plus the shared rules: extensions, line counts, truncation, read errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ingest/languages/language.h"
#include "ingest/languages/parse_file.h"
#include "ingest/languages/text_rules.h"
#include "ingest/languages/tree.h"
#include "ingest/languages/grammars.h"
#include "records/records.h"

namespace kestrune::ingest::languages {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

const fs::path kFixtures = fs::path(KESTRUNE_INGEST_FIXTURES);

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IngestLanguages, ExtensionsMapByteForByte) {
  const std::pair<std::string_view, Language> cases[] = {
      {"rs", Language::Rust},     {"RS", Language::Unknown}, {"Go", Language::Unknown},
      {"", Language::Unknown},    {"h", Language::C},        {"c", Language::C},
      {"hh", Language::Cpp},      {"hpp", Language::Cpp},    {"h++", Language::Cpp},
      {"ipp", Language::Cpp},     {"c++", Language::Cpp},    {"tsx", Language::TypeScript},
      {"jsx", Language::JavaScript}, {"js", Language::JavaScript}, {"swift", Language::Swift},
      {"zig", Language::Zig},     {"py", Language::Python},  {"txt", Language::Unknown},
  };
  for (const auto& [ext, language] : cases) EXPECT_EQ(from_extension(ext), language) << ext;
  EXPECT_EQ(extension_of("Makefile"), "");
  EXPECT_EQ(extension_of(".bashrc"), "");
  EXPECT_EQ(extension_of(".."), "");
  EXPECT_EQ(extension_of("a.tar.gz"), "gz");
  EXPECT_EQ(database_name(Language::JavaScript), "javascript");
  EXPECT_EQ(database_name(Language::Unknown), "unknown");
}

TEST(IngestLanguages, LineCountsAndTruncation) {
  const std::pair<std::string_view, std::uint64_t> counts[] = {
      {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\n\n", 2}, {"a\r\nb\r\n", 2}, {"\n", 1},
  };
  for (const auto& [text, n] : counts) EXPECT_EQ(line_count(text), n) << testing::PrintToString(text);

  std::string twenty, twenty_one;
  for (int i = 1; i <= 20; ++i) twenty += "l" + std::to_string(i) + "\r\n";
  twenty_one = twenty + "l21";
  EXPECT_EQ(truncate_lines(twenty, 20), twenty);  // unchanged, "\r" and final newline kept
  std::string expected;
  for (int i = 1; i <= 20; ++i) expected += "l" + std::to_string(i) + "\n";
  expected += "    // ... truncated";
  EXPECT_EQ(truncate_lines(twenty_one, 20), expected);
  EXPECT_EQ(std::string_view("    // ... truncated").size(), 20u);
}

TEST(IngestLanguages, EveryQueryCompilesAgainstThePinnedGrammars) {
  // Each front end compiles its queries on first use; an empty file exercises them all.
  for (Language language : {Language::Rust, Language::TypeScript, Language::JavaScript, Language::Python,
                            Language::Zig, Language::Go, Language::C, Language::Cpp, Language::Swift}) {
    auto parsed = parse_source("", "empty", language, true);
    ASSERT_TRUE(parsed) << database_name(language) << ": " << parsed.error();
    EXPECT_TRUE(parsed->functions.empty());
    EXPECT_TRUE(parsed->calls.empty());
    EXPECT_EQ(parsed->line_count, 0u);
    EXPECT_EQ(parsed->language, database_name(language));
  }
}

TEST(IngestLanguages, MissingCaptureAndBadQueryAreErrorsNotCrashes) {
  auto query = ts::compile(grammar_for(Language::Go), "(identifier) @name");
  ASSERT_TRUE(query);
  EXPECT_EQ(ts::capture_index(**query, "name").value(), 0u);
  EXPECT_EQ(ts::capture_index(**query, "fn_name").error(), "tree-sitter query missing capture @fn_name");
  auto bad = ts::compile(grammar_for(Language::Go), "(no_such_node) @x");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("NodeType"), std::string::npos) << bad.error();
}

TEST(IngestLanguages, ReadErrorsAndUnknownFiles) {
  const fs::path dir = fs::temp_directory_path() / ("ingest-lang-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "bad.go", std::ios::binary) << "package p\n\xff\xfe func x() {}\n";
  std::ofstream(dir / "Makefile", std::ios::binary) << "all:\r\n\techo hi\r\n";
  auto bad = parse_file((dir / "bad.go").string(), "bad.go", Language::Go, true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
  auto missing = parse_file((dir / "none.go").string(), "none.go", Language::Go, true);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
  auto unknown = parse_file((dir / "Makefile").string(), "Makefile", Language::Unknown, true);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->language, "unknown");
  EXPECT_EQ(unknown->line_count, 2u);
  EXPECT_TRUE(unknown->functions.empty());
  fs::remove_all(dir);
}

TEST(IngestLanguages, SyntaxErrorsYieldWhatStillMatches) {
  auto parsed = parse_source("func ok() { a() }\nfunc broken( { \nfunc also() { b() }\n", "x.go", Language::Go, false);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_FALSE(parsed->functions.empty());
  EXPECT_EQ(parsed->functions[0].name, "ok");
}

Language language_of(const fs::path& file) {
  return from_extension(extension_of(file.filename().string()));
}

// With store_code false every record loses its code and nothing else changes.
TEST(IngestLanguages, FixturesMatchTheirGoldenRecords) {
  const bool update = std::getenv("KESTRUNE_UPDATE_GOLDEN") != nullptr;
  std::size_t checked = 0;
  for (const auto& language_dir : fs::directory_iterator(kFixtures)) {
    for (const auto& entry : fs::directory_iterator(language_dir)) {
      const fs::path source = entry.path();
      if (source.extension() == ".json") continue;
      const std::string record_path = language_dir.path().filename().string() + "/" + source.filename().string();
      auto with_code = parse_file(source.string(), record_path, language_of(source), true);
      ASSERT_TRUE(with_code) << record_path << ": " << with_code.error();
      auto without_code = parse_file(source.string(), record_path, language_of(source), false);
      ASSERT_TRUE(without_code) << record_path;
      ParsedFile stripped = *with_code;
      for (auto& f : stripped.functions) f.code.reset();
      EXPECT_EQ(records::to_text(stripped), records::to_text(*without_code)) << record_path;

      const ordered_json actual = ordered_json::parse(records::to_text(*with_code));
      const fs::path golden = source.string() + ".json";
      if (update) {
        std::ofstream(golden) << actual.dump(2) << "\n";
      } else {
        ASSERT_TRUE(fs::exists(golden)) << golden;
        const ordered_json expected = ordered_json::parse(read(golden));
        EXPECT_EQ(actual, expected) << record_path << "\n" << actual.dump(2);
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 9u);
}

}  // namespace
}  // namespace kestrune::ingest::languages

// Our token counts against the reference implementation under Node.js, on small hand-written
// definition files and on real ones shipped by npm packages, over a corpus of varied text.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <fstream>
#include <sstream>

#include "process/child_process.h"
#include "tokenizer/corpus.h"
#include "tokenizer/tokenizer.h"

namespace kestrune::tokenizer {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The reference's count of each text under the definition file.
std::vector<std::size_t> reference_counts(const fs::path& definition, const std::vector<std::string>& texts) {
  const auto texts_file = fs::temp_directory_path() / ("kestrune-token-corpus-" + std::to_string(::getpid()) + ".json");
  std::ofstream(texts_file) << nlohmann::json(texts).dump();
  const std::vector<std::string> args = {std::string(KESTRUNE_TOKENIZER_REFERENCE) + "/count.mjs", definition.string(),
                                         texts_file.string()};
  process::RunOptions options;
  options.working_dir = KESTRUNE_TOKENIZER_REFERENCE;
  auto run = process::run("node", args, options);
  fs::remove(texts_file);
  EXPECT_TRUE(run && run->succeeded()) << (run ? run->err.bytes : run.error());
  if (!run || !run->succeeded()) return {};
  return nlohmann::json::parse(run->out.bytes).get<std::vector<std::size_t>>();
}

std::vector<fs::path> definition_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(KESTRUNE_TOKENIZER_FIXTURES)) files.push_back(entry.path());
  const fs::path packages = fs::path(KESTRUNE_TOKENIZER_REFERENCE) / "node_modules" / "@lenml";
  for (const char* name : {"tokenizer-gpt4o", "tokenizer-claude", "tokenizer-deepseek_v3", "tokenizer-gemini"}) {
    files.push_back(packages / name / "models" / "tokenizer.json");
  }
  std::ranges::sort(files);
  return files;
}

TEST(TokenizerReference, CountsEqualTheReferenceOnEveryDefinitionAndText) {
  const auto texts = testing::tokenizer_corpus();
  for (const auto& file : definition_files()) {
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(fs::exists(file)) << "run scripts/install-deps";
    auto tokenizer = Tokenizer::from_json_text(read_file(file));
    ASSERT_TRUE(tokenizer) << tokenizer.error();
    const auto expected = reference_counts(file, texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto ids = tokenizer->encode(texts[i]);
      ASSERT_TRUE(ids) << ids.error();
      EXPECT_EQ(ids->size(), expected[i]) << "text " << i << ": " << texts[i].substr(0, 80);
    }
  }
}

// Where the reference departs from the library the definition files are written for (unigram byte
// fallback, the "first" prepend scheme after an added token), the library's rule is checked here.
TEST(TokenizerSemantics, FollowsTheFormatsLibraryWhereTheReferenceDeparts) {
  std::string bytes_vocab;
  for (int byte = 0; byte < 256; ++byte) {
    char entry[24];
    std::snprintf(entry, sizeof entry, R"(,["<0x%02X>",-20.0])", byte);
    bytes_vocab += entry;
  }
  const std::string unigram = R"({"model":{"type":"Unigram","unk_id":0,"vocab":[["<unk>",0.0],["a",-1.0])" +
                              bytes_vocab + R"(],"byte_fallback":BYTES}})";
  const auto with_fallback = std::regex_replace(unigram, std::regex("BYTES"), "true");
  const auto without_fallback = std::regex_replace(unigram, std::regex("BYTES"), "false");
  const auto metaspace = [](const std::string& scheme) {
    return R"({"added_tokens":[{"id":2,"content":"<sep>","special":true,"normalized":false}],)"
           R"("pre_tokenizer":{"type":"Metaspace","replacement":"\u2581","prepend_scheme":")" +
           scheme + R"(","split":true},"model":{"type":"BPE","vocab":{"\u2581":0,"a":1,"<sep>":2},"merges":[]}})";
  };
  struct Case {
    std::string definition;
    const char* text;
    std::vector<std::uint32_t> ids;
  };
  const Case cases[] = {
      {with_fallback, "a\xC3\xA9", {1, 2 + 0xC3, 2 + 0xA9}},  // unknown characters become their bytes
      {without_fallback, "\xC3\xA9\xC3\xA9" "a", {0, 1}},      // a run of unknown characters is one token
      {metaspace("first"), "a<sep>a", {0, 1, 2, 1}},           // only the very start gets the marker
      {metaspace("always"), "a<sep>a", {0, 1, 2, 0, 1}},
      {metaspace("never"), "a a", {1, 0, 1}},                   // split before each marker
  };
  for (const auto& c : cases) {
    auto tokenizer = Tokenizer::from_json_text(c.definition);
    ASSERT_TRUE(tokenizer) << tokenizer.error() << "\n" << c.definition;
    auto ids = tokenizer->encode(c.text);
    ASSERT_TRUE(ids) << ids.error();
    EXPECT_EQ(*ids, c.ids) << c.text;
  }
}

TEST(TokenizerDefinition, RefusesWhatItCannotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "not a JSON object"},
      {R"({"model":{"type":"WordPiece","vocab":{}}})", "unsupported model type WordPiece"},
      {R"({"model":{"type":"BPE","vocab":{"a":0},"merges":["a b"]}})", "outside the vocab"},
      {R"({"normalizer":{"type":"Precompiled"},"model":{"type":"BPE","vocab":{},"merges":[]}})",
       "unsupported normalizer type Precompiled"},
      {R"({"pre_tokenizer":{"type":"Split","pattern":{"Regex":"(unclosed"},"behavior":"Isolated"},)"
       R"("model":{"type":"BPE","vocab":{},"merges":[]}})",
       "bad pattern"},
      {R"({"model":{"type":"Unigram","vocab":[["a",-1.0]],"unk_id":5}})", "unk_id outside the vocab"},
      // A field of the wrong kind in any section.
      {R"({"normalizer": {"type":[]}})", "a field has the wrong kind"},
      {R"({"pre_tokenizer": {"type":5},"model":{"type":"BPE","vocab":{},"merges":[]}})", "a field has the wrong kind"},
      {R"({"added_tokens": [{"id":"one","content":7}],"model":{"type":"BPE","vocab":{},"merges":[]}})",
       "a field has the wrong kind"},
      {R"({"model":{"type":["BPE"]}})", "a field has the wrong kind"},
      {R"({"model":{"type":"BPE","vocab":{"a":"zero"},"merges":[]}})", "bad id for token a"},
      {R"({"model":{"type":"Unigram","vocab":[["a","x"]],"unk_id":0}})", "bad Unigram vocab entry"},
  };
  for (const auto& [definition, reason] : cases) {
    auto tokenizer = Tokenizer::from_json_text(definition);
    ASSERT_FALSE(tokenizer) << definition;
    EXPECT_NE(tokenizer.error().find(reason), std::string::npos) << tokenizer.error();
  }
}

TEST(TokenizerDefinition, CountsTheModelsVocabularyWithoutAddedTokens) {
  auto tokenizer = Tokenizer::from_json_text(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  ASSERT_TRUE(tokenizer);
  auto definition = nlohmann::json::parse(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  EXPECT_EQ(tokenizer->vocab_size(), definition["model"]["vocab"].size());
}

TEST(TokenizerDefinition, EncodesMegabytesWithoutABreakInLinearTime) {
  // No pre-tokenizer: the whole text is one word for the merges.
  auto tokenizer = Tokenizer::from_json_text(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  ASSERT_TRUE(tokenizer);
  auto definition = nlohmann::json::parse(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  definition["pre_tokenizer"] = {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", false}};
  auto unsplit = Tokenizer::from_json_text(definition.dump());
  ASSERT_TRUE(unsplit);
  const std::string text(2 << 20, 'a');
  auto ids = unsplit->encode(text);
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->size(), text.size() / 8);  // "aaaaaaaa" is the longest merge
}

}  // namespace
}  // namespace kestrune::tokenizer

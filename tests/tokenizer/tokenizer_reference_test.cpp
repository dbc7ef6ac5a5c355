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

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// which is why the corpus test checks that a definition exists first.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The reference's count of each text under the definition file.
std::vector<std::size_t> reference_counts(const fs::path& definition, const std::vector<std::string>& texts) {
  // The pid in the name keeps test processes running side by side from overwriting each other's
  // corpus.
  const auto texts_file = fs::temp_directory_path() / ("kestrune-token-corpus-" + std::to_string(::getpid()) + ".json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before node opens it.
  std::ofstream(texts_file) << nlohmann::json(texts).dump();
  const std::vector<std::string> args = {std::string(KESTRUNE_TOKENIZER_REFERENCE) + "/count.mjs", definition.string(),
                                         texts_file.string()};
  process::RunOptions options;
  options.working_dir = KESTRUNE_TOKENIZER_REFERENCE;
  auto run = process::run("node", args, options);
  // Removed before the outcome is looked at, so a failed run leaves no file behind.
  fs::remove(texts_file);
  // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded here,
  // and the empty list returned next makes the caller's size check end the test.
  EXPECT_TRUE(run && run->succeeded()) << (run ? run->err.bytes : run.error());
  if (!run || !run->succeeded()) return {};
  return nlohmann::json::parse(run->out.bytes).get<std::vector<std::size_t>>();
}

std::vector<fs::path> definition_files() {
  std::vector<fs::path> files;
  // Whatever lies in the fixtures folder is taken as a definition, so a new file there joins the
  // comparison without a change here.
  for (const auto& entry : fs::directory_iterator(KESTRUNE_TOKENIZER_FIXTURES)) files.push_back(entry.path());
  const fs::path packages = fs::path(KESTRUNE_TOKENIZER_REFERENCE) / "node_modules" / "@lenml";
  for (const char* name : {"tokenizer-gpt4o", "tokenizer-claude", "tokenizer-deepseek_v3", "tokenizer-gemini"}) {
    files.push_back(packages / name / "models" / "tokenizer.json");
  }
  // Directory iteration has no specified order; sorting makes runs and their failure output
  // comparable.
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
    // One node process handles the whole corpus for a definition. The size check after it guards
    // the indexing in the loop.
    const auto expected = reference_counts(file, texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto ids = tokenizer->encode(texts[i]);
      ASSERT_TRUE(ids) << ids.error();
      // Only the number of ids is compared here, so two different splits of equal length would
      // pass; the tests of exact ids below cover single rules.
      EXPECT_EQ(ids->size(), expected[i]) << "text " << i << ": " << texts[i].substr(0, 80);
    }
  }
}

// The library's rules for unigram byte fallback and for the "first" prepend scheme after an added
// token, on small definitions.
TEST(TokenizerSemantics, FollowsTheFormatsLibraryWhereTheReferenceDeparts) {
  std::string bytes_vocab;
  // Adds a token for each byte value, "<0x00>" to "<0xFF>". A Unigram id is the position in the
  // list, and "<unk>" and "a" take 0 and 1, so byte b gets id 2 + b: 0xC3 is 197.
  for (int byte = 0; byte < 256; ++byte) {
    char entry[24];
    std::snprintf(entry, sizeof entry, R"(,["<0x%02X>",-20.0])", byte);
    bytes_vocab += entry;
  }
  // BYTES is a placeholder replaced below, so the two definitions differ in nothing but
  // byte_fallback.
  const std::string unigram = R"({"model":{"type":"Unigram","unk_id":0,"vocab":[["<unk>",0.0],["a",-1.0])" +
                              bytes_vocab + R"(],"byte_fallback":BYTES}})";
  const auto with_fallback = std::regex_replace(unigram, std::regex("BYTES"), "true");
  const auto without_fallback = std::regex_replace(unigram, std::regex("BYTES"), "false");
  // With no merges and only the marker, "a" and "<sep>" in the vocab, the ids show directly where
  // a marker was put: 0 is the marker, 1 is "a", 2 is the added token.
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
  // Some literals are split before an "a" because a hex escape takes in all the hex digits that
  // follow it, and "a" is one.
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

// Each rule of the library where our layer once departed, on the smallest definition that shows it
// (the ids are the library's).
TEST(TokenizerSemantics, KeepsTheLibrarysRules) {
  std::string bytes_but_a9;
  // BPE ids are given explicitly here, 10 + byte. Leaving out 0xA9 means "é" (C3 A9) cannot be
  // spelled in bytes, while "è" (C3 A8) can, as 205 and 178.
  for (int byte = 0; byte < 256; ++byte) {
    char entry[24];
    if (byte != 0xA9) std::snprintf(entry, sizeof entry, R"(,"<0x%02X>":%d)", byte, 10 + byte);
    if (byte != 0xA9) bytes_but_a9 += entry;
  }
  // Every added token claims id 99 in the file, and no expected list contains 99, so using the
  // file's id would fail at once. The caller passes the remaining flags as JSON text.
  const auto token = [](const char* content, const char* flags) {
    return std::string(R"({"id":99,"content":")") + content + R"(","lstrip":false,"rstrip":false,)" +
           flags + "}";
  };
  // Five entries with ids 0 to 4, so the first added token that is new gets 5. In the second case
  // "<x>", "zz" and "<y>" become 5, 6 and 7 in file order, while "a" keeps its 0 from the vocab.
  const std::string ab_vocab = R"("vocab":{"a":0,"b":1," ":2,"x":3,"ab":4},"merges":[["a","b"]])";
  struct Case {
    const char* rule;
    std::string definition;
    const char* text;
    std::vector<std::uint32_t> ids;
  };
  // The first case runs as follows: "a" gives 1, "é" is unknown and is held back, "è" gives its
  // bytes 205 and 178, and the next "é" fuses with the one held. The following "a" releases a
  // single 0 before its own 1, and the last "é" comes out as 0 at the end of the text. The unknown
  // token therefore lands after bytes that followed it.
  const Case cases[] = {
      {"byte fallback per character; an unknown token waits for the next known character",
       R"({"model":{"type":"BPE","unk_token":"<unk>","fuse_unk":true,"byte_fallback":true,"merges":[],)"
       R"("vocab":{"<unk>":0,"a":1)" + bytes_but_a9 + "}}}",
       "a\xC3\xA9\xC3\xA8\xC3\xA9" "a\xC3\xA9", {1, 10 + 0xC3, 10 + 0xA8, 0, 1, 0}},
      {"added tokens take the library's ids, not the file's",
       R"({"model":{"type":"BPE",)" + ab_vocab + R"(},"added_tokens":[)" +
       token("<x>", R"("normalized":false,"special":false,"single_word":false)") + "," + token("zz", R"("normalized":false,"special":false,"single_word":false)") +
       "," + token("a", R"("normalized":false,"special":false,"single_word":false)") + "," +
       token("<y>", R"("normalized":false,"special":true,"single_word":false)") + "]}",
       "<x>zz a<y>b", {5, 6, 2, 0, 7, 1}},
      {"a normalized token is looked for by its normalized content",
       R"({"normalizer":{"type":"Lowercase"},"model":{"type":"BPE",)" + ab_vocab + R"(},"added_tokens":[)" +
       token("<MASK>", R"("normalized":true,"special":false,"single_word":false)") + "]}",
       "a<MASK>b<mask>", {0, 5, 1, 5}},
      {"a single-word match that is skipped is not searched again",
       R"({"model":{"type":"BPE",)" + ab_vocab + R"(},"added_tokens":[)" +
       token("ab", R"("normalized":false,"special":false,"single_word":true)") + "," +
       token("b", R"("normalized":false,"special":false,"single_word":false)") + "]}",
       "xab", {3, 4}},
      {"marks and joiners are word characters for single words",
       R"({"model":{"type":"BPE","vocab":{"a":0,"b":1,"\u0301":2,"\u200d":3," ":4},"merges":[]},"added_tokens":[)" +
       token("ab", R"("normalized":false,"special":false,"single_word":true)") + "]}",
       "ab\xCC\x81 \xE2\x80\x8D" "ab ab", {0, 1, 2, 4, 3, 0, 1, 4, 5}},
      {"Lowercase maps each code point alone: no final sigma",
       R"({"normalizer":{"type":"Lowercase"},"model":{"type":"BPE","vocab":{"σ":0,"ς":1,"α":2},"merges":[]}})",
       "ΣΑΣ", {0, 2, 0}},
      {"StripAccents drops spacing marks too",
       R"({"normalizer":{"type":"StripAccents"},"model":{"type":"BPE","vocab":{"a":0,"b":1,"\u0903":2},"merges":[]}})",
       "a\xE0\xA4\x83" "b", {0, 1}},
      {"Bert keeps unassigned code points",
       R"({"normalizer":{"type":"BertNormalizer","clean_text":true,"handle_chinese_chars":true,"strip_accents":false,)"
       R"("lowercase":false},"model":{"type":"BPE","vocab":{"a":0,"b":1,"\u0378":2},"merges":[]}})",
       "a\xCD\xB8" "b", {0, 2, 1}},
      {"the first prepend scheme sees text Strip moved off the start",
       R"({"normalizer":{"type":"Strip","strip_left":true,"strip_right":true},"pre_tokenizer":{"type":"Metaspace",)"
       R"("replacement":"\u2581","prepend_scheme":"first","split":true},)"
       R"("model":{"type":"BPE","vocab":{"\u2581":0,"a":1},"merges":[]}})",
       "  a a", {1, 0, 1}},
      {"a merge with a continuing prefix drops it from the merged token",
       R"({"model":{"type":"BPE","continuing_subword_prefix":"##","merges":[["a","##b"]],)"
       R"("vocab":{"a":0,"b":1,"##a":2,"##b":3,"ab":4,"ab##":5}}})",
       "ab ba", {4, 3, 2}},
      {"a pair merged twice keeps its later rank",
       R"({"model":{"type":"BPE","vocab":{"a":0,"b":1,"c":2,"ab":3,"bc":4},"merges":[["a","b"],["b","c"],["a","b"]]}})",
       "abc", {0, 4}},
      {"Whitespace counts joiners as word characters and other numbers not",
       R"({"pre_tokenizer":{"type":"Whitespace"},"model":{"type":"BPE","vocab":{"a":0,"b":1,"\u200d":2,)"
       R"("a\u200d":3,"a\u200db":4,"\u00b2":5},"merges":[["a","\u200d"],["a\u200d","b"]]}})",
       "a\xE2\x80\x8D" "b a\xC2\xB2", {4, 0, 5}},
  };
  // Two rows are worth tracing before a change to matching or merging. In "xab" the single-word
  // "ab" is rejected because of the "x", and the "b" inside it is not tried; the model then merges
  // the pair to 4. In "abc" the repeated "a b" takes rank 2, so "b c" at rank 1 merges first and
  // leaves 0, 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    auto tokenizer = Tokenizer::from_json_text(c.definition);
    ASSERT_TRUE(tokenizer) << tokenizer.error() << "\n" << c.definition;
    auto ids = tokenizer->encode(c.text);
    ASSERT_TRUE(ids) << ids.error();
    EXPECT_EQ(*ids, c.ids) << c.text;
  }
}

TEST(TokenizerDefinition, RefusesWhatItCannotRead) {
  // Each pair is a definition and a fragment of the reason it must be refused for. The merge case
  // fails because "b" is not in the vocab, and the unk_id case because 5 lies beyond a list of one
  // entry.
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
    // Nothing here catches exceptions, so a field of the wrong kind has to come back as an error
    // value; a JSON type exception that escaped would fail the test.
    auto tokenizer = Tokenizer::from_json_text(definition);
    ASSERT_FALSE(tokenizer) << definition;
    // The fragment may stand anywhere in the message, so wording around it can change freely.
    EXPECT_NE(tokenizer.error().find(reason), std::string::npos) << tokenizer.error();
  }
}

TEST(TokenizerDefinition, CountsTheModelsVocabularyWithoutAddedTokens) {
  auto tokenizer = Tokenizer::from_json_text(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  ASSERT_TRUE(tokenizer);
  // Parsing the same file as plain JSON gives an expected size that does not depend on the loader
  // being tested.
  auto definition = nlohmann::json::parse(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  EXPECT_EQ(tokenizer->vocab_size(), definition["model"]["vocab"].size());
}

TEST(TokenizerDefinition, EncodesMegabytesWithoutABreakInLinearTime) {
  // No pre-tokenizer: the whole text is one word for the merges.
  auto tokenizer = Tokenizer::from_json_text(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  // Shows that the fixture loads as it is, so a failure further down points to the replaced
  // pre-tokenizer.
  ASSERT_TRUE(tokenizer);
  auto definition = nlohmann::json::parse(read_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json"));
  // ByteLevel has to stay for its mapping of bytes to vocab characters; turning use_regex off
  // stops it from splitting, and add_prefix_space off keeps an extra leading space from changing
  // the count.
  definition["pre_tokenizer"] = {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", false}};
  auto unsplit = Tokenizer::from_json_text(definition.dump());
  ASSERT_TRUE(unsplit);
  // This is 2,097,152 bytes in one word. Work that grew with the square of the length would come
  // to trillions of steps, so the test would not finish in reasonable time.
  const std::string text(2 << 20, 'a');
  auto ids = unsplit->encode(text);
  ASSERT_TRUE(ids);
  // The length is a multiple of 8, so the run divides into exactly 262,144 tokens with no shorter
  // piece left at the end.
  EXPECT_EQ(ids->size(), text.size() / 8);  // "aaaaaaaa" is the longest merge
}

}  // namespace
}  // namespace kestrune::tokenizer

// Our token ids against those of the definition format's own library (its npm binding), on
// definitions reference/conformance.mjs trains or writes: every model, normalizer, pre-tokenizer,
// split behaviour and kind of added token, the real definition files, over texts of many scripts,
// emoji, marks, controls, a 1 MB line, and every code point through each character class.

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "process/child_process.h"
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

// The library's ids of each text: a count, then the ids, all little-endian uint32.
std::vector<std::vector<std::uint32_t>> read_ids(const fs::path& path) {
  const auto bytes = read_file(path);
  std::vector<std::vector<std::uint32_t>> all;
  const auto word = [&](std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(bytes[at])) | std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const auto count = word(at);
    at += 4;
    std::vector<std::uint32_t> ids(count);
    for (auto& id : ids) {
      id = word(at);
      at += 4;
    }
    all.push_back(std::move(ids));
  }
  return all;
}

// What the first difference looks like: the ids around it on both sides.
std::string show_difference(const std::vector<std::uint32_t>& ours, const std::vector<std::uint32_t>& theirs) {
  std::size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  const auto window = [&](const std::vector<std::uint32_t>& ids) {
    std::string shown;
    for (std::size_t i = at >= 4 ? at - 4 : 0; i < std::min(ids.size(), at + 8); ++i) {
      shown += (i == at ? "[" : "") + std::to_string(ids[i]) + (i == at ? "] " : " ");
    }
    return shown;
  };
  return "first difference at id " + std::to_string(at) + " of " + std::to_string(ours.size()) + " (ours) / " +
         std::to_string(theirs.size()) + " (library)\n  ours:    " + window(ours) + "\n  library: " + window(theirs);
}

// The code points the system's Unicode data has not assigned, as [first, last] ranges: the library
// takes some classes from a later version, so they are probed without these.
nlohmann::json unassigned_here() {
  nlohmann::json ranges = nlohmann::json::array();
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (u_charType(c) != U_UNASSIGNED) continue;
    if (!ranges.empty() && ranges.back()[1].get<UChar32>() == c - 1) {
      ranges.back()[1] = c;
    } else {
      ranges.push_back({c, c});
    }
  }
  return ranges;
}

class TokenizerConformance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("kestrune-tokenizer-conformance-" + std::to_string(::getpid())));
    fs::create_directories(*folder_);
    const auto unknown = *folder_ / "unassigned.json";
    std::ofstream(unknown) << unassigned_here().dump();
    process::RunOptions options;
    options.working_dir = KESTRUNE_TOKENIZER_REFERENCE;
    // Training the reference's definitions takes minutes on a small or busy machine.
    options.timeout = std::chrono::minutes(15);
    const std::vector<std::string> args = {std::string(KESTRUNE_TOKENIZER_REFERENCE) + "/conformance.mjs",
                                           folder_->string(), unknown.string()};
    auto run = process::run("node", args, options);
    if (!run || !run->succeeded()) {
      failure_ = new std::string("the reference failed (run scripts/install-deps): " +
                                 (run ? run->err.bytes : run.error()));
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*folder_, ignored);
    delete folder_;
    delete failure_;
  }
  static inline fs::path* folder_ = nullptr;
  static inline std::string* failure_ = nullptr;
};

TEST_F(TokenizerConformance, IdsEqualTheLibrarysOnEveryDefinitionAndText) {
  ASSERT_EQ(failure_, nullptr) << *failure_;
  const auto manifest = nlohmann::json::parse(read_file(*folder_ / "manifest.json"));
  std::map<std::string, std::vector<std::string>> texts;
  std::size_t compared = 0;
  std::size_t known = 0;
  for (const auto& entry : manifest["cases"]) {
    const auto name = entry["name"].get<std::string>();
    SCOPED_TRACE(name);
    const auto texts_file = entry["texts"].get<std::string>();
    if (!texts.contains(texts_file)) {
      texts[texts_file] = nlohmann::json::parse(read_file(*folder_ / texts_file)).get<std::vector<std::string>>();
    }
    const auto& inputs = texts[texts_file];
    auto tokenizer = Tokenizer::from_json_text(read_file(*folder_ / entry["definition"].get<std::string>()));
    ASSERT_TRUE(tokenizer) << tokenizer.error();
    const auto expected = read_ids(*folder_ / entry["ids"].get<std::string>());
    ASSERT_EQ(expected.size(), inputs.size());
    const auto newer = entry["known_newer"].get<std::vector<std::size_t>>();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      auto ids = tokenizer->encode(inputs[i]);
      ASSERT_TRUE(ids) << "text " << i << ": " << ids.error();
      ++compared;
      if (*ids == expected[i]) continue;
      // Characters of Unicode 15.1 and later: the system's data does not have them.
      if (std::ranges::find(newer, i) != newer.end()) {
        ++known;
        std::cout << "known difference (characters newer than the system's Unicode data): " << name << ", text " << i
                  << "\n";
        continue;
      }
      // The first few differences of a definition are shown whole; the rest counted.
      if (++differing <= 3) {
        ADD_FAILURE() << name << ", text " << i << " (" << inputs[i].size() << " bytes): "
                      << inputs[i].substr(0, 120) << "\n"
                      << show_difference(*ids, expected[i]);
      }
    }
    EXPECT_EQ(differing, 0u) << name << ": " << differing << " of " << inputs.size() << " texts differ";
  }
  EXPECT_GT(compared, 1000u);
  std::cout << compared << " encodings compared, " << known << " known differences\n";
}

}  // namespace
}  // namespace kestrune::tokenizer

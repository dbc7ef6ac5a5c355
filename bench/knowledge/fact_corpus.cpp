/*
 * Builds the benchmark's facts and search texts from one shared vocabulary, so searches use the
 * same words the facts are made of. The word list is generated on first use and then kept. Both
 * builders draw from it with a generator of their own and a fixed seed, so neither result depends
 * on whether the other ran first.
 */
#include "fact_corpus.h"

#include <cmath>
#include <random>

namespace kestrune::bench {
namespace {

constexpr std::size_t kVocabulary = 5000;

std::vector<std::string> make_vocabulary() {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "zen", "bar",
                                           "cor", "dun", "fel", "gri", "hap", "jur", "kes", "lin", "mor", "pex"};
  std::mt19937 random(7);
  std::vector<std::string> words;
  while (words.size() < kVocabulary) {
    std::string word;
    const int syllables = 2 + static_cast<int>(random() % 3);
    for (int i = 0; i < syllables; ++i) word += kSyllables[random() % std::size(kSyllables)];
    // The index at the end keeps words distinct even when the same syllables are drawn twice.
    words.push_back(word + std::to_string(words.size()));
  }
  return words;
}

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = make_vocabulary();
  return words;
}

// Word choice follows a rough Zipf curve so that some words are common and most are rare.
std::size_t pick_word(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double u = unit(random);
  // With u = 0 the index is 5000^0 - 1 = 0, and with u = 0.5 it is 70 - 1 = 69, so about half of
  // the picks land on the first 70 words.
  return static_cast<std::size_t>(std::pow(static_cast<double>(kVocabulary), u)) - 1;
}

}  // namespace

std::vector<knowledge::MemoryFact> make_fact_corpus(std::size_t count) {
  std::mt19937 random(42);
  const auto& words = vocabulary();
  std::vector<knowledge::MemoryFact> facts;
  facts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    knowledge::MemoryFact fact;
    fact.id = "fact-" + std::to_string(i);
    fact.category = i % 5 == 0 ? "decision" : "fact";
    const int length = 8 + static_cast<int>(random() % 9);
    for (int w = 0; w < length; ++w) {
      if (w) fact.content += ' ';
      fact.content += words[pick_word(random)];
    }
    fact.project = "project" + std::to_string(i % 20);
    // A JSON array written by hand; it needs no escaping because the vocabulary holds only
    // lowercase letters and digits.
    fact.tags = "[\"" + words[pick_word(random)] + "\",\"" + words[pick_word(random)] + "\"]";
    fact.confidence = 0.5 + static_cast<double>(random() % 50) / 100.0;
    fact.created_at = fact.updated_at = "2025-01-01T00:00:00Z";
    facts.push_back(std::move(fact));
  }
  return facts;
}

std::vector<std::string> make_search_texts(std::size_t count) {
  std::mt19937 random(99);
  const auto& words = vocabulary();
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = words[pick_word(random)];
    if (i % 3 == 0) text += " " + words[pick_word(random)];
    texts.push_back(text);
  }
  return texts;
}

}  // namespace kestrune::bench

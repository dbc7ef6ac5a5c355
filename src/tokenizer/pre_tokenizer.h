#pragma once
// The pre-tokenizer of a definition file: splits normalized text into words, in order, each step
// applied to every word the steps before it produced.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::tokenizer {

struct Word {
  std::string text;
  // The byte length of the word's part that stands at the very start of the encoded text (its
  // first characters, or what the normalizer made of them); 0 for a word elsewhere.
  std::size_t lead = 0;
};

class PreTokenizer {
 public:
  // A null definition keeps each text as one word; an unknown type is an error naming it.
  static std::expected<PreTokenizer, std::string> from_json(const nlohmann::json& definition);

  std::vector<Word> split(Word text) const;

 private:
  using Step = std::function<void(const Word&, std::vector<Word>&)>;
  static std::expected<void, std::string> add_steps(const nlohmann::json& definition, std::vector<Step>& steps);
  std::vector<Step> steps_;
};

}  // namespace kestrune::tokenizer

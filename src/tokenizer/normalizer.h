#pragma once
// The normalizer of a definition file: its steps, flattened out of any sequences, applied in order.
// Beside the text it follows how much of the result still stands at the start of the original
// text: a step that drops the first characters (Strip, for one) moves the rest off the start, which
// the pre-tokenizer's "first" prepend scheme looks at.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::tokenizer {

class Normalizer {
 public:
  // A null definition normalizes nothing; an unknown type is an error naming it.
  static std::expected<Normalizer, std::string> from_json(const nlohmann::json& definition);

  bool empty() const { return steps_.empty(); }
  std::string apply(std::string_view text) const;
  // `lead` comes in as the byte length of the text's part at the start and goes out as that of the
  // result's: the bytes derived from what stood at the start.
  std::string apply(std::string_view text, std::size_t& lead) const;

 private:
  using Step = std::function<std::string(std::string_view, std::size_t&)>;
  static std::expected<void, std::string> add_steps(const nlohmann::json& definition, std::vector<Step>& steps);
  std::vector<Step> steps_;
};


}  // namespace kestrune::tokenizer

#pragma once
// The normalizer of a definition file: its steps, flattened out of any sequences, applied in order.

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

 private:
  using Step = std::function<std::string(std::string_view)>;
  static std::expected<void, std::string> add_steps(const nlohmann::json& definition, std::vector<Step>& steps);
  std::vector<Step> steps_;
};


}  // namespace kestrune::tokenizer

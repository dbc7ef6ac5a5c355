#pragma once
// A compiled Oniguruma pattern over UTF-8, in the syntax tokenizer definition files are written in.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::tokenizer {

class OnigRegex {
 public:
  static std::expected<OnigRegex, std::string> compile(std::string_view pattern);

  // Every non-overlapping match, left to right, as byte ranges [begin, end). An empty match right
  // where the previous match ended is not one.
  std::vector<std::pair<std::size_t, std::size_t>> find_all(std::string_view original) const;

 private:
  struct Deleter {
    void operator()(void* regex) const;
  };
  std::shared_ptr<void> regex_;
};

}  // namespace kestrune::tokenizer

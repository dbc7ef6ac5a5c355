#pragma once
// Glob patterns over labels and links, matched against the whole text, case-sensitively.
// "*" stands for any run of characters ("/" included), "?" for one character, "[...]" for
// one character of a set ("[!...]" not of it); "\" takes the next character literally.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::config {

class GlobPattern {
 public:
  static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
    Kind kind = Kind::Literal;
    bool negated = false;
    std::string chars;                                   // Literal: the bytes; Set: single members
    std::vector<std::pair<unsigned char, unsigned char>> ranges;  // Set: inclusive ranges

    static Token of(Kind kind) {
      Token token;
      token.kind = kind;
      return token;
    }
    bool accepts(unsigned char c) const;
  };

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace kestrune::config

#pragma once
// Glob patterns over labels and links, matched against the whole text, case-sensitively.
// "*" stands for any run of characters ("/" included), "?" for one character, "[...]" for
// one character of a set ("[!...]" not of it); "\" takes the next character literally.
//
// In the path syntax (ignore files) "*", "?" and sets never match "/"; "**" as a whole path
// segment matches across folders: "**/" any folders or none, a final "/**" everything inside.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::config {

enum class GlobSyntax : std::uint8_t { Labels, Paths };

class GlobPattern {
 public:
  static std::expected<GlobPattern, std::string> compile(std::string_view pattern,
                                                          GlobSyntax syntax = GlobSyntax::Labels);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    // AnyPath and AnyDirs only in the path syntax: "**" anywhere, and "**/" (nothing, or folders).
    enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set, AnyPath, AnyDirs };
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

  bool matches_path(std::string_view text) const;

  std::string text_;
  GlobSyntax syntax_ = GlobSyntax::Labels;
  std::vector<Token> tokens_;
};

}  // namespace kestrune::config

#pragma once
// Glob patterns over labels and links, matched against the whole text, case-sensitively.
// "*" stands for any run of characters ("/" included), "?" for one character, "[...]" for
// one character of a set ("[!...]" not of it); "\" takes the next character literally.
//
// In the path syntax (ignore files) "*", "?" and sets never match "/"; "**" (or more stars) as a
// whole path segment, or right after the literal text the pattern starts with (as git has it:
// "d**/f" matches "d/e/f"), matches across folders: "**/" any folders or none, a final "/**"
// everything inside.
// Sets follow git: "\" escapes inside them too, "[:alpha:]" and the other POSIX classes (ASCII
// only), a reversed range is empty.
//
// The toolkit syntax (protected paths, file listings, code search filters) works on characters,
// not bytes: "*", "?" and sets match "/" as any other character; "**" must be a whole path
// component; "\" is an ordinary character; a mistake is an error naming its character position
// ("Pattern syntax error near position 3: invalid range pattern").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::base {

enum class GlobSyntax : std::uint8_t { Labels, Paths, Toolkit };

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
    std::u32string wide;                                  // toolkit syntax: Literal characters, Set members
    std::vector<std::pair<char32_t, char32_t>> wide_ranges;  // toolkit syntax: Set ranges

    static Token of(Kind kind) {
      Token token;
      token.kind = kind;
      return token;
    }
    bool accepts(unsigned char c) const;
    bool accepts_wide(char32_t c) const;
  };

  static std::expected<GlobPattern, std::string> compile_toolkit(std::string_view pattern);
  static std::expected<Token, std::string> git_set(std::string_view pattern, std::size_t& i);
  bool matches_path(std::string_view text) const;
  bool matches_toolkit(std::string_view text) const;

  std::string text_;
  GlobSyntax syntax_ = GlobSyntax::Labels;
  std::vector<Token> tokens_;
};

}  // namespace kestrune::base

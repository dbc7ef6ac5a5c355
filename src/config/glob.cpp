/*
 * Compiles a glob into a list of tokens once, then matches texts against that list without looking
 * at the pattern again. Matching covers the whole text, is case-sensitive and works on bytes, so
 * "?" takes one byte of a multi-byte UTF-8 character. No separator is special: "*" also runs
 * across "/".
 */
#include "config/glob.h"

#include <algorithm>

namespace kestrune::config {

bool GlobPattern::Token::accepts(unsigned char c) const {
  bool in = chars.find(static_cast<char>(c)) != std::string::npos ||
            std::ranges::any_of(ranges, [c](auto r) { return r.first <= c && c <= r.second; });
  // With "[!a-c]", 'b' is in the set and so refused, while 'd' is not and so accepted.
  return in != negated;
}

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = pattern;
  // Joins neighbouring plain characters into one token: "ab*c" becomes the literal "ab", a star
  // and the literal "c".
  auto literal = [&](char c) {
    if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::Literal) {
      glob.tokens_.push_back(Token{});
    }
    glob.tokens_.back().chars += c;
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 == pattern.size()) {
        return std::unexpected("Pattern syntax error near position " + std::to_string(i) +
                               ": dangling '\\'");
      }
      // The escaped character goes straight in as a literal, so "\*" stands for a real star.
      literal(pattern[++i]);
    } else if (c == '*') {
      // Consecutive stars mean the same as one.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::AnyRun) {
        glob.tokens_.push_back(Token::of(Token::Kind::AnyRun));
      }
    } else if (c == '?') {
      glob.tokens_.push_back(Token::of(Token::Kind::AnyOne));
    } else if (c == '[') {
      Token set = Token::of(Token::Kind::Set);
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        set.negated = true;
        ++j;
      }
      bool closed = false;
      for (bool first = true; j < pattern.size(); first = false) {
        char member = pattern[j];
        // A "]" in first place is a member, not the end: "[]a]" accepts ']' or 'a'.
        if (member == ']' && !first) {
          closed = true;
          break;
        }
        // A hyphen just before the closing bracket is an ordinary member, so "[a-]" accepts 'a' or
        // '-'.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          auto low = static_cast<unsigned char>(member);
          auto high = static_cast<unsigned char>(pattern[j + 2]);
          if (low > high) {
            return std::unexpected("Pattern syntax error near position " + std::to_string(j) +
                                   ": invalid range");
          }
          set.ranges.emplace_back(low, high);
          j += 3;
        } else {
          set.chars += member;
          ++j;
        }
      }
      if (!closed) {
        return std::unexpected("Pattern syntax error near position " + std::to_string(i) +
                               ": unclosed '['");
      }
      glob.tokens_.push_back(std::move(set));
      // Leaves i on the closing bracket; the loop's own increment then steps past it.
      i = j;
    } else {
      literal(c);
    }
  }
  return glob;
}

bool GlobPattern::matches(std::string_view text) const {
  // Classic star backtracking: remember the last "*" and retry it one character further.
  std::size_t t = 0, p = 0;
  // An index of tokens_.size() means that no star has been met yet.
  std::size_t star_token = tokens_.size(), star_text = 0;
  while (true) {
    if (p < tokens_.size()) {
      const Token& token = tokens_[p];
      switch (token.kind) {
        case Token::Kind::AnyRun:
          star_token = p++;
          star_text = t;
          continue;
        case Token::Kind::Literal:
          if (text.substr(t).starts_with(token.chars)) {
            t += token.chars.size();
            ++p;
            continue;
          }
          break;
        case Token::Kind::AnyOne:
        case Token::Kind::Set:
          if (t < text.size() && (token.kind == Token::Kind::AnyOne ||
                                  token.accepts(static_cast<unsigned char>(text[t])))) {
            ++t;
            ++p;
            continue;
          }
          break;
      }
    } else if (t == text.size()) {
      return true;
    }
    // Without a star to widen, or with one that already covers the rest of the text, nothing is
    // left to try.
    if (star_token == tokens_.size() || star_text >= text.size()) return false;
    // For "a*bc" on "abbc", the star first takes nothing and "bc" fails at position 1; widened by
    // one character, "bc" fits at position 2 and the text ends with the tokens.
    p = star_token + 1;
    t = ++star_text;
  }
}

}  // namespace kestrune::config

#include "base/glob.h"

#include <algorithm>

namespace kestrune::base {

bool GlobPattern::Token::accepts(unsigned char c) const {
  bool in = chars.find(static_cast<char>(c)) != std::string::npos ||
            std::ranges::any_of(ranges, [c](auto r) { return r.first <= c && c <= r.second; });
  return in != negated;
}

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern, GlobSyntax syntax) {
  if (syntax == GlobSyntax::Toolkit) return compile_toolkit(pattern);
  GlobPattern glob;
  glob.text_ = pattern;
  glob.syntax_ = syntax;
  const bool paths = syntax == GlobSyntax::Paths;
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
      literal(pattern[++i]);
    } else if (c == '*' && paths && i + 1 < pattern.size() && pattern[i + 1] == '*' &&
               (i == 0 || pattern[i - 1] == '/') && (i + 2 == pattern.size() || pattern[i + 2] == '/')) {
      // "**" as a whole segment: "**/" is any folders or none, a final "**" anything at all.
      if (i + 2 == pattern.size()) {
        glob.tokens_.push_back(Token::of(Token::Kind::AnyPath));
        i += 1;
      } else {
        glob.tokens_.push_back(Token::of(Token::Kind::AnyDirs));
        i += 2;
      }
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
        if (member == ']' && !first) {
          closed = true;
          break;
        }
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
      i = j;
    } else {
      literal(c);
    }
  }
  return glob;
}

bool GlobPattern::matches_path(std::string_view text) const {
  // Table of "tokens from i on match text from j on", filled from the end; paths and patterns
  // are short, and this stays linear in their product whatever the stars.
  const std::size_t n = tokens_.size(), m = text.size();
  std::vector<char> next(m + 1, 0), current(m + 1, 0);
  next[m] = 1;  // no tokens left: only the end of the text matches
  for (std::size_t i = n; i-- > 0;) {
    const Token& token = tokens_[i];
    for (std::size_t j = m + 1; j-- > 0;) {
      bool ok = false;
      switch (token.kind) {
        case Token::Kind::Literal:
          ok = text.substr(j).starts_with(token.chars) && next[j + token.chars.size()];
          break;
        case Token::Kind::AnyOne:
          ok = j < m && text[j] != '/' && next[j + 1];
          break;
        case Token::Kind::Set:
          ok = j < m && text[j] != '/' && token.accepts(static_cast<unsigned char>(text[j])) && next[j + 1];
          break;
        case Token::Kind::AnyRun:
          ok = next[j] || (j < m && text[j] != '/' && current[j + 1]);
          break;
        case Token::Kind::AnyPath:
          ok = next[j] || (j < m && current[j + 1]);
          break;
        case Token::Kind::AnyDirs:
          // Nothing, or any text up to and including a "/".
          ok = next[j];
          for (std::size_t k = j; !ok && k < m; ++k) ok = text[k] == '/' && next[k + 1];
          break;
      }
      current[j] = ok;
    }
    std::swap(next, current);
  }
  return next[0];
}

bool GlobPattern::matches(std::string_view text) const {
  if (syntax_ == GlobSyntax::Paths) return matches_path(text);
  if (syntax_ == GlobSyntax::Toolkit) return matches_toolkit(text);
  // Classic star backtracking: remember the last "*" and retry it one character further.
  std::size_t t = 0, p = 0;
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
        case Token::Kind::AnyPath:  // path and toolkit syntax only
        case Token::Kind::AnyDirs:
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
    if (star_token == tokens_.size() || star_text >= text.size()) return false;
    p = star_token + 1;
    t = ++star_text;
  }
}

}  // namespace kestrune::base

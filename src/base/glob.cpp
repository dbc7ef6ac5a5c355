#include "base/glob.h"

#include <algorithm>
#include <optional>

namespace kestrune::base {

bool GlobPattern::Token::accepts(unsigned char c) const {
  bool in = chars.find(static_cast<char>(c)) != std::string::npos ||
            std::ranges::any_of(ranges, [c](auto r) { return r.first <= c && c <= r.second; });
  return in != negated;
}

namespace {

// The ASCII members of a POSIX class as git's matcher reads them, or nothing for a name it
// does not know. Bytes beyond ASCII belong to no class.
std::optional<std::vector<std::pair<unsigned char, unsigned char>>> posix_class(std::string_view name) {
  using Ranges = std::vector<std::pair<unsigned char, unsigned char>>;
  if (name == "alnum") return Ranges{{'0', '9'}, {'A', 'Z'}, {'a', 'z'}};
  if (name == "alpha") return Ranges{{'A', 'Z'}, {'a', 'z'}};
  if (name == "blank") return Ranges{{' ', ' '}, {'\t', '\t'}};
  if (name == "cntrl") return Ranges{{0x00, 0x1f}, {0x7f, 0x7f}};
  if (name == "digit") return Ranges{{'0', '9'}};
  if (name == "graph") return Ranges{{0x21, 0x7e}};
  if (name == "lower") return Ranges{{'a', 'z'}};
  if (name == "print") return Ranges{{0x20, 0x7e}};
  if (name == "punct") return Ranges{{0x21, 0x2f}, {0x3a, 0x40}, {0x5b, 0x60}, {0x7b, 0x7e}};
  if (name == "space") return Ranges{{'\t', '\r'}, {' ', ' '}};
  if (name == "upper") return Ranges{{'A', 'Z'}};
  if (name == "xdigit") return Ranges{{'0', '9'}, {'A', 'F'}, {'a', 'f'}};
  return std::nullopt;
}

// Whether the stars starting at `at` are two or more that fill a whole segment: nothing or "/"
// before them, the end, "/" or an escaped "/" after them. git compares the literal text before a
// pattern's first wildcard on its own and matches the rest as a pattern of its own, so stars right
// after that text count as the start ("d**/f" matches "d/e/f" and "dx/f").
bool whole_segment_stars(std::string_view pattern, std::size_t at) {
  std::size_t end = at;
  while (end < pattern.size() && pattern[end] == '*') ++end;
  const bool after_literal_start = at == pattern.find_first_of("*?[\\");
  if (end - at < 2 || (at > 0 && pattern[at - 1] != '/' && !after_literal_start)) return false;
  return end == pattern.size() || pattern[end] == '/' ||
         (pattern[end] == '\\' && end + 1 < pattern.size() && pattern[end + 1] == '/');
}

}  // namespace

// A bracket set of an ignore file, read as git reads it: a backslash takes the next character as a
// member, "[:name:]" is a class, a range runs from the member before "-" to the one after it
// (a reversed one holds nothing), and "]" right after the opening (or its "!"/"^") is a member.
// A set git cannot read (unclosed, an unknown class) never matches in git, so it is an error here
// and the rule is passed over. On success `i` is left on the closing "]".
std::expected<GlobPattern::Token, std::string> GlobPattern::git_set(std::string_view pattern, std::size_t& i) {
  const std::size_t open = i;
  auto error = [&](std::string_view what) -> std::expected<Token, std::string> {
    return std::unexpected("Pattern syntax error near position " + std::to_string(open) + ": " + std::string(what));
  };
  Token set = Token::of(Token::Kind::Set);
  std::size_t j = i + 1;
  if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
    set.negated = true;
    ++j;
  }
  bool has_previous = false;  // a member a following "-" can start a range from
  unsigned char previous = 0;
  while (true) {
    if (j >= pattern.size()) return error("unclosed '['");
    const char c = pattern[j];
    if (c == '\\') {
      if (++j >= pattern.size()) return error("unclosed '['");
      set.chars += pattern[j];
      previous = static_cast<unsigned char>(pattern[j]);
      has_previous = true;
    } else if (c == '-' && has_previous && j + 1 < pattern.size() && pattern[j + 1] != ']') {
      auto high = static_cast<unsigned char>(pattern[++j]);
      if (high == '\\') {
        if (++j >= pattern.size()) return error("unclosed '['");
        high = static_cast<unsigned char>(pattern[j]);
      }
      if (previous <= high) set.ranges.emplace_back(previous, high);
      has_previous = false;
    } else if (c == '[' && j + 1 < pattern.size() && pattern[j + 1] == ':') {
      const std::size_t name_start = j + 2;
      const std::size_t close = pattern.find(']', name_start);
      if (close == std::string_view::npos) return error("unclosed '['");
      if (close == name_start || pattern[close - 1] != ':') {
        // No ":]": the "[" is an ordinary member.
        set.chars += '[';
        previous = '[';
        has_previous = true;
      } else {
        const auto members = posix_class(pattern.substr(name_start, close - 1 - name_start));
        if (!members) return error("unknown character class");
        set.ranges.insert(set.ranges.end(), members->begin(), members->end());
        has_previous = false;
        j = close;
      }
    } else {
      set.chars += c;
      previous = static_cast<unsigned char>(c);
      has_previous = true;
    }
    if (++j < pattern.size() && pattern[j] == ']') break;
  }
  i = j;
  return set;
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
    } else if (c == '*' && paths && whole_segment_stars(pattern, i)) {
      // Two or more stars as a whole segment, as git reads them: "**/" is any folders or none,
      // a final "**" anything at all, and "**\/" any run of characters, "/" included, then "/".
      std::size_t end = i;
      while (end < pattern.size() && pattern[end] == '*') ++end;
      if (end < pattern.size() && pattern[end] == '/') {
        glob.tokens_.push_back(Token::of(Token::Kind::AnyDirs));
        i = end;
      } else {
        glob.tokens_.push_back(Token::of(Token::Kind::AnyPath));
        i = end - 1;
      }
    } else if (c == '*') {
      // Consecutive stars mean the same as one.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::AnyRun) {
        glob.tokens_.push_back(Token::of(Token::Kind::AnyRun));
      }
    } else if (c == '?') {
      glob.tokens_.push_back(Token::of(Token::Kind::AnyOne));
    } else if (c == '[' && paths) {
      auto set = git_set(pattern, i);
      if (!set) return std::unexpected(std::move(set.error()));
      glob.tokens_.push_back(std::move(*set));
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

// The toolkit dialect of the glob matcher: characters rather than bytes, "/" ordinary, "**" only
// as a whole path component, errors with their character position.
#include <algorithm>

#include "base/glob.h"
#include "base/utf8.h"

namespace kestrune::base {
namespace {

// Invalid bytes become U+FFFD, one per byte, as lossy text shows them.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = length > 0 && i + length <= text.size();
    char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

std::string error_at(std::size_t position, std::string_view message) {
  return "Pattern syntax error near position " + std::to_string(position) + ": " + std::string(message);
}

}  // namespace

bool GlobPattern::Token::accepts_wide(char32_t c) const {
  const bool in = wide.find(c) != std::u32string::npos ||
                  std::ranges::any_of(wide_ranges, [c](auto r) { return r.first <= c && c <= r.second; });
  return in != negated;
}

std::expected<GlobPattern, std::string> GlobPattern::compile_toolkit(std::string_view text) {
  GlobPattern glob;
  glob.text_ = text;
  glob.syntax_ = GlobSyntax::Toolkit;
  const std::u32string pattern = decode(text);
  const std::size_t n = pattern.size();
  auto literal = [&](char32_t c) {
    if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::Literal) glob.tokens_.push_back(Token{});
    glob.tokens_.back().wide.push_back(c);
    append_utf8(glob.tokens_.back().chars, c);  // the same piece as bytes, for the quick test
  };
  constexpr std::string_view kComponent = "recursive wildcards must form a single path component";
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = pattern[i];
    if (c == U'*') {
      if (i + 1 < n && pattern[i + 1] == U'*') {
        if (i + 2 < n && pattern[i + 2] == U'*')
          return std::unexpected(error_at(i + 2, "wildcards are either regular `*` or recursive `**`"));
        if (i > 0 && pattern[i - 1] != U'/') return std::unexpected(error_at(i - 1, kComponent));
        if (i + 2 < n && pattern[i + 2] != U'/') return std::unexpected(error_at(i + 2, kComponent));
        if (i + 2 == n) {
          glob.tokens_.push_back(Token::of(Token::Kind::AnyPath));
          i += 1;
        } else {
          // Consecutive "**/" components count as one.
          if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::AnyDirs)
            glob.tokens_.push_back(Token::of(Token::Kind::AnyDirs));
          i += 2;
        }
      } else {
        glob.tokens_.push_back(Token::of(Token::Kind::AnyRun));
      }
    } else if (c == U'?') {
      glob.tokens_.push_back(Token::of(Token::Kind::AnyOne));
    } else if (c == U'[') {
      Token set = Token::of(Token::Kind::Set);
      std::size_t j = i + 1;
      if (j < n && pattern[j] == U'!') {
        set.negated = true;
        ++j;
      }
      bool closed = false;
      for (bool first = true; j < n; first = false) {
        if (pattern[j] == U']' && !first) {
          closed = true;
          break;
        }
        if (j + 2 < n && pattern[j + 1] == U'-' && pattern[j + 2] != U']') {
          set.wide_ranges.emplace_back(pattern[j], pattern[j + 2]);
          j += 3;
        } else {
          set.wide.push_back(pattern[j]);
          ++j;
        }
      }
      if (!closed) return std::unexpected(error_at(i, "invalid range pattern"));
      glob.tokens_.push_back(std::move(set));
      i = j;
    } else {
      literal(c);
    }
  }
  return glob;
}

bool GlobPattern::matches_toolkit(std::string_view utf8) const {
  // Every literal piece must occur in a matching text; most texts lack one, and finding that out
  // costs a substring search instead of the full match.
  // (Only on valid text: a text's invalid bytes match as U+FFFD, which the bytes themselves are not.)
  if (is_valid_utf8(utf8))
    for (const Token& token : tokens_)
      if (token.kind == Token::Kind::Literal && utf8.find(token.chars) == std::string_view::npos) return false;
  const std::u32string text = decode(utf8);
  // "Tokens from i on match text from j on", filled from the end, as for the path syntax.
  const std::size_t n = tokens_.size(), m = text.size();
  std::vector<char> next(m + 1, 0), current(m + 1, 0);
  next[m] = 1;
  for (std::size_t i = n; i-- > 0;) {
    const Token& token = tokens_[i];
    for (std::size_t j = m + 1; j-- > 0;) {
      bool ok = false;
      switch (token.kind) {
        case Token::Kind::Literal:
          ok = text.compare(j, token.wide.size(), token.wide) == 0 && j + token.wide.size() <= m &&
               next[j + token.wide.size()];
          break;
        case Token::Kind::AnyOne:
          ok = j < m && next[j + 1];
          break;
        case Token::Kind::Set:
          ok = j < m && token.accepts_wide(text[j]) && next[j + 1];
          break;
        case Token::Kind::AnyRun:
        case Token::Kind::AnyPath:
          ok = next[j] || (j < m && current[j + 1]);
          break;
        case Token::Kind::AnyDirs:
          ok = next[j];
          for (std::size_t k = j; !ok && k < m; ++k) ok = text[k] == U'/' && next[k + 1];
          break;
      }
      current[j] = ok;
    }
    std::swap(next, current);
  }
  return next[0];
}

}  // namespace kestrune::base

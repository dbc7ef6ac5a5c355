#pragma once
// One pass over a file's bytes for every literal the line rules need: its lines, and for each
// line which rules can match it at all. Each hint is a necessary condition of its rule, so a line
// without it skips the rule's pattern.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrune::commands::scanner {

enum LineHint : std::uint32_t {
  kHintTag = 1u << 0,         // "todo", "fixme", "hac", "xxx" or "warn", ASCII case ignored
  kHintMacro = 1u << 1,       // "todo!", "unimplemented!", "panic!(" or "unreachable!"
  kHintCatch = 1u << 2,       // "catch"
  kHintQuotedWord = 1u << 3,  // a quote just before one of the placeholder words
  kHintSlashes = 1u << 4,     // "//"
  kHintConsole = 1u << 5,     // "console."
  kHintDbg = 1u << 6,         // "dbg!("
  kHintUnwrap = 1u << 7,      // ".unwrap(" or ".expect("
  kHintFn = 1u << 8,          // "fn "
  kHintFunction = 1u << 9,    // "function "
  kHintArrow = 1u << 10,      // "=> {"
  kHintDef = 1u << 11,        // "def "
  kHintFunc = 1u << 12,       // "func "
};

// Lines split at '\n', a '\r' before it dropped, no empty line after a final '\n'.
struct LineIndex {
  std::vector<std::string_view> text;
  std::vector<std::uint32_t> hints;  // per line
  bool ascii = true;                 // no byte above 0x7F anywhere
};

// Replaces what `index` held (its capacity is kept for the next text).
void index_lines(std::string_view text, LineIndex& index);

}  // namespace kestrune::commands::scanner

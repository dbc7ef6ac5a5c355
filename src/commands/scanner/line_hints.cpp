#include "commands/scanner/line_hints.h"

#include <array>
#include <cstddef>

namespace kestrune::commands::scanner {
namespace {

constexpr unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Every literal starts with one of these pairs of bytes (ASCII case folded), so a position
// whose pair is not among them needs no further look.
constexpr std::array<std::string_view, 17> kPairs = {"to", "fi", "fn", "fu", "ha", "xx", "wa", "ca", "co",
                                                     "//", ".u", ".e", "db", "de", "un", "pa", "=>"};
constexpr std::string_view kWordStarts = "tpdfm";  // test, temp, placeholder, dummy, TODO, FIXME, fake, mock

struct PairTable {
  std::array<std::uint64_t, 1024> bits{};
  constexpr void add(unsigned char a, unsigned char b) {
    const unsigned key = (unsigned{a} << 8) | b;
    bits[key >> 6] |= std::uint64_t{1} << (key & 63);
  }
  constexpr bool has(unsigned key) const { return (bits[key >> 6] >> (key & 63)) & 1; }
};

constexpr PairTable make_pairs() {
  PairTable table;
  for (std::string_view pair : kPairs) table.add(static_cast<unsigned char>(pair[0]), static_cast<unsigned char>(pair[1]));
  for (char quote : {'"', '\''})
    for (char w : kWordStarts) table.add(static_cast<unsigned char>(quote), static_cast<unsigned char>(w));
  return table;
}
constexpr PairTable kPairTable = make_pairs();

bool folded_at(std::string_view line, std::size_t i, std::string_view lower) {
  if (line.size() - i < lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (fold(static_cast<unsigned char>(line[i + k])) != static_cast<unsigned char>(lower[k])) return false;
  return true;
}

bool exact_at(std::string_view line, std::size_t i, std::string_view literal) {
  return line.substr(i).starts_with(literal);
}

bool placeholder_word_at(std::string_view line, std::size_t i) {
  for (std::string_view word : {"test", "placeholder", "dummy", "TODO", "FIXME", "temp", "fake", "mock"})
    if (exact_at(line, i, word)) return true;
  return false;
}

// The literals starting at `i`, whose folded pair is in the table.
std::uint32_t hints_at(std::string_view line, std::size_t i) {
  std::uint32_t hints = 0;
  switch (fold(static_cast<unsigned char>(line[i]))) {
    case 't':
      if (folded_at(line, i, "todo")) hints |= kHintTag;
      if (exact_at(line, i, "todo!")) hints |= kHintMacro;
      break;
    case 'f':
      if (folded_at(line, i, "fixme")) hints |= kHintTag;
      if (exact_at(line, i, "fn ")) hints |= kHintFn;
      if (exact_at(line, i, "function ")) hints |= kHintFunction;
      if (exact_at(line, i, "func ")) hints |= kHintFunc;
      break;
    case 'h':
      if (folded_at(line, i, "hac")) hints |= kHintTag;
      break;
    case 'x':
      if (folded_at(line, i, "xxx")) hints |= kHintTag;
      break;
    case 'w':
      if (folded_at(line, i, "warn")) hints |= kHintTag;
      break;
    case 'c':
      if (exact_at(line, i, "catch")) hints |= kHintCatch;
      if (exact_at(line, i, "console.")) hints |= kHintConsole;
      break;
    case '/':
      if (exact_at(line, i, "//")) hints |= kHintSlashes;
      break;
    case '.':
      if (exact_at(line, i, ".unwrap(") || exact_at(line, i, ".expect(")) hints |= kHintUnwrap;
      break;
    case 'd':
      if (exact_at(line, i, "dbg!(")) hints |= kHintDbg;
      if (exact_at(line, i, "def ")) hints |= kHintDef;
      break;
    case 'u':
      if (exact_at(line, i, "unimplemented!") || exact_at(line, i, "unreachable!")) hints |= kHintMacro;
      break;
    case 'p':
      if (exact_at(line, i, "panic!(")) hints |= kHintMacro;
      break;
    case '=':
      if (exact_at(line, i, "=> {")) hints |= kHintArrow;
      break;
    case '"':
    case '\'':
      if (placeholder_word_at(line, i + 1)) hints |= kHintQuotedWord;
      break;
    default:
      break;
  }
  return hints;
}

}  // namespace

std::uint32_t line_hints(std::string_view line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  if (size == 0) return 0;
  std::uint32_t hints = 0;
  unsigned char seen = 0;
  unsigned key = fold(bytes[0]);
  for (std::size_t i = 1; i <= size; ++i) {
    const unsigned char next = i < size ? bytes[i] : 0;
    seen |= next;
    key = (key << 8 | fold(next)) & 0xFFFF;
    if (kPairTable.has(key)) [[unlikely]]
      hints |= hints_at(line, i - 1);
  }
  if ((seen | bytes[0]) & 0x80) hints |= kHintNonAscii;
  return hints;
}

}  // namespace kestrune::commands::scanner

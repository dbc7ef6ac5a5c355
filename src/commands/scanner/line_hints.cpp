#include "commands/scanner/line_hints.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrune::commands::scanner {
namespace {

constexpr unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The literals behind the hints. Each is found through an anchor: two of its bytes (ASCII case
// folded) at `offset`, chosen to be rare in source text, so few positions need a closer look.
struct Literal {
  std::string_view text;
  bool caseless;
  std::uint32_t hint;
  std::string_view anchor;
  std::size_t offset;
};
constexpr std::string_view kQuotes = "\"'";
constexpr std::array<std::string_view, 8> kPlaceholderWords = {"test", "placeholder", "dummy", "TODO",
                                                               "FIXME", "temp", "fake", "mock"};
constexpr std::array<Literal, 20> kWords = {{
    {"todo", true, kHintTag, "do", 2},
    {"fixme", true, kHintTag, "xm", 2},
    {"hac", true, kHintTag, "ha", 0},
    {"xxx", true, kHintTag, "xx", 0},
    {"warn", true, kHintTag, "wa", 0},
    {"todo!", false, kHintMacro, "o!", 3},
    {"unimplemented!", false, kHintMacro, "d!", 12},
    {"panic!(", false, kHintMacro, "c!", 4},
    {"unreachable!", false, kHintMacro, "e!", 10},
    {"catch", false, kHintCatch, "tc", 2},
    {"console.", false, kHintConsole, "so", 3},
    {"//", false, kHintSlashes, "//", 0},
    {".unwrap(", false, kHintUnwrap, ".u", 0},
    {".expect(", false, kHintUnwrap, ".e", 0},
    {"dbg!(", false, kHintDbg, "g!", 2},
    {"fn ", false, kHintFn, "fn", 0},
    {"function ", false, kHintFunction, "fu", 0},
    {"func ", false, kHintFunc, "fu", 0},
    {"=> {", false, kHintArrow, "=>", 0},
    {"def ", false, kHintDef, "ef", 1},
}};

// A quote followed by a placeholder word, anchored on the quote and the word's first letter.
struct QuotedWord {
  char quote;
  std::string_view word;
};

constexpr unsigned pair_key(unsigned char a, unsigned char b) { return (unsigned{fold(a)} << 8) | fold(b); }

// One anchor and the literals it stands for: bit i for kWords[i], bit 32 + i for the i-th
// quoted word.
struct Anchor {
  unsigned key = 0;
  std::uint64_t literals = 0;
};

struct AnchorTable {
  std::array<std::uint64_t, 1024> bits{};  // which pairs are anchors at all
  std::array<Anchor, 40> anchors{};
  std::size_t count = 0;

  constexpr void add(unsigned char a, unsigned char b, std::uint64_t literal) {
    const unsigned key = pair_key(a, b);
    bits[key >> 6] |= std::uint64_t{1} << (key & 63);
    for (std::size_t i = 0; i < count; ++i)
      if (anchors[i].key == key) {
        anchors[i].literals |= literal;
        return;
      }
    anchors[count++] = Anchor{key, literal};
  }
  bool is_anchor(unsigned key) const { return (bits[key >> 6] >> (key & 63)) & 1; }
  std::uint64_t literals(unsigned key) const {
    for (std::size_t i = 0; i < count; ++i)
      if (anchors[i].key == key) return anchors[i].literals;
    return 0;
  }
};

constexpr AnchorTable make_anchors() {
  AnchorTable table;
  for (std::size_t i = 0; i < kWords.size(); ++i)
    table.add(static_cast<unsigned char>(kWords[i].anchor[0]), static_cast<unsigned char>(kWords[i].anchor[1]),
              std::uint64_t{1} << i);
  for (std::size_t w = 0; w < kPlaceholderWords.size(); ++w)
    for (char quote : kQuotes)
      table.add(static_cast<unsigned char>(quote), static_cast<unsigned char>(kPlaceholderWords[w][0]),
                std::uint64_t{1} << (32 + w));
  return table;
}
constexpr AnchorTable kAnchors = make_anchors();
static_assert(kWords.size() <= 32 && kPlaceholderWords.size() <= 32);

bool caseless_at(std::string_view text, std::size_t i, std::string_view lower) {
  if (text.size() - i < lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (fold(static_cast<unsigned char>(text[i + k])) != static_cast<unsigned char>(lower[k])) return false;
  return true;
}

bool exact_at(std::string_view text, std::size_t i, std::string_view literal) {
  return text.substr(i).starts_with(literal);
}

// The hints of the literals anchored at `pos`. No literal holds a '\n' or a '\r', so one found
// in the whole text lies within the line of its anchor.
std::uint32_t hints_at(std::string_view text, std::size_t pos, std::uint64_t literals) {
  std::uint32_t hints = 0;
  for (std::uint64_t left = literals; left; left &= left - 1) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(left));
    if (bit >= 32) {
      const std::size_t w = bit - 32;
      if (std::string_view(kQuotes).find(text[pos]) != std::string_view::npos &&
          exact_at(text, pos + 1, kPlaceholderWords[w]))
        hints |= kHintQuotedWord;
      continue;
    }
    const Literal& word = kWords[bit];
    if (pos < word.offset) continue;
    const std::size_t start = pos - word.offset;
    if (word.caseless ? caseless_at(text, start, word.text) : exact_at(text, start, word.text)) hints |= word.hint;
  }
  return hints;
}

// Buckets of anchors for the 16-at-once look below: first bytes and the second bytes they go
// with. Every anchor lies in one (checked at compile time); a bucket may hold a few pairs more.
struct PairGroup {
  std::string_view first, second;
};
constexpr std::array<PairGroup, 14> kPairGroups = {{{"d", "o"},
                                                    {"x", "mx"},
                                                    {"h", "a"},
                                                    {"w", "a"},
                                                    {"t", "c"},
                                                    {"s", "o"},
                                                    {"/", "/"},
                                                    {".", "ue"},
                                                    {"godce", "!"},
                                                    {"e", "f"},
                                                    {"f", "n"},
                                                    {"f", "u"},
                                                    {"=", ">"},
                                                    {"\"'", "tpdfm"}}};

constexpr bool grouped(char a, char b) {
  for (const PairGroup& g : kPairGroups)
    if (g.first.find(a) != std::string_view::npos && g.second.find(b) != std::string_view::npos) return true;
  return false;
}
constexpr bool every_anchor_grouped() {
  for (const Literal& word : kWords)
    if (!grouped(word.anchor[0], word.anchor[1])) return false;
  for (std::string_view w : kPlaceholderWords)
    for (char quote : kQuotes)
      if (!grouped(quote, static_cast<char>(fold(static_cast<unsigned char>(w[0]))))) return false;
  return true;
}
static_assert(every_anchor_grouped());

// Of 16 positions from `p` (p[0..16] readable): which may start a pair, which hold '\n', which a
// byte above 0x7F; bit k for p[k].
struct ChunkMasks {
  std::uint32_t candidates, newlines, high;
};

ChunkMasks chunk_plain(const unsigned char* p) {
  ChunkMasks m{0, 0, 0};
  for (unsigned k = 0; k < 16; ++k) {
    m.candidates |= std::uint32_t{kAnchors.is_anchor(pair_key(p[k], p[k + 1]))} << k;
    m.newlines |= std::uint32_t{p[k] == '\n'} << k;
    m.high |= static_cast<std::uint32_t>(p[k] >> 7) << k;
  }
  return m;
}

#if defined(__x86_64__)
// The same 16 at once: each pair group is a bucket, and a byte's nibbles look up the buckets its
// first (and the next byte's) could belong to. OR-ing 0x20 folds letters and leaves the
// punctuation of the anchors as it is, so the buckets hold a superset of the anchors that the
// anchor table then settles.
struct NibbleTables {
  // [set][0 first low, 1 first high, 2 second low, 3 second high][nibble]: two sets of 8 buckets.
  std::array<std::array<std::array<unsigned char, 16>, 4>, 2> t{};
};

constexpr NibbleTables make_nibbles() {
  NibbleTables n;
  for (std::size_t g = 0; g < kPairGroups.size(); ++g) {
    auto& set = n.t[g / 8];
    const auto bit = static_cast<unsigned char>(1u << (g % 8));
    for (char a : kPairGroups[g].first) {
      const auto c = static_cast<unsigned char>(a | 0x20);
      set[0][c & 15] |= bit;
      set[1][c >> 4] |= bit;
    }
    for (char b : kPairGroups[g].second) {
      const auto c = static_cast<unsigned char>(b | 0x20);
      set[2][c & 15] |= bit;
      set[3][c >> 4] |= bit;
    }
  }
  return n;
}
constexpr NibbleTables kNibbles = make_nibbles();
static_assert(kPairGroups.size() <= 16);

__attribute__((target("ssse3"))) ChunkMasks chunk_ssse3(const unsigned char* p) {
  const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i a = _mm_or_si128(raw, _mm_set1_epi8(0x20));
  const __m128i b = _mm_or_si128(next, _mm_set1_epi8(0x20));
  const __m128i a_lo = _mm_and_si128(a, low4), a_hi = _mm_and_si128(_mm_srli_epi16(a, 4), low4);
  const __m128i b_lo = _mm_and_si128(b, low4), b_hi = _mm_and_si128(_mm_srli_epi16(b, 4), low4);
  const auto table = [](std::size_t set, std::size_t which) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kNibbles.t[set][which].data()));
  };
  std::uint32_t none = 0xFFFF;
  for (std::size_t set = 0; set < 2; ++set) {
    const __m128i buckets = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(table(set, 0), a_lo), _mm_shuffle_epi8(table(set, 1), a_hi)),
        _mm_and_si128(_mm_shuffle_epi8(table(set, 2), b_lo), _mm_shuffle_epi8(table(set, 3), b_hi)));
    none &= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(buckets, _mm_setzero_si128())));
  }
  return ChunkMasks{~none & 0xFFFF,
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, _mm_set1_epi8('\n')))),
                    static_cast<std::uint32_t>(_mm_movemask_epi8(raw))};
}
#endif

using ChunkScan = ChunkMasks (*)(const unsigned char*);

ChunkScan chunk_scan() {
#if defined(__x86_64__)
  static const ChunkScan chosen = __builtin_cpu_supports("ssse3") ? chunk_ssse3 : chunk_plain;
  return chosen;
#else
  return chunk_plain;
#endif
}

// Lines and hints as the masks go by, in position order.
class Indexer {
 public:
  Indexer(std::string_view text, LineIndex& index) : text_(text), index_(index) {}

  void take(std::size_t base, ChunkMasks m) {
    if (m.high) index_.ascii = false;
    for (std::uint32_t events = m.candidates | m.newlines; events; events &= events - 1) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(events));
      const std::size_t pos = base + k;
      if ((m.newlines >> k) & 1) {
        std::string_view line = text_.substr(start_, pos - start_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        push(line);
        start_ = pos + 1;
      } else {
        const unsigned key = pair_key(static_cast<unsigned char>(text_[pos]),
                                      pos + 1 < text_.size() ? static_cast<unsigned char>(text_[pos + 1]) : 0);
        if (kAnchors.is_anchor(key)) hints_ |= hints_at(text_, pos, kAnchors.literals(key));
      }
    }
  }

  void finish() {
    if (start_ < text_.size()) push(text_.substr(start_));
  }

 private:
  void push(std::string_view line) {
    index_.text.push_back(line);
    index_.hints.push_back(hints_);
    hints_ = 0;
  }

  std::string_view text_;
  LineIndex& index_;
  std::size_t start_ = 0;
  std::uint32_t hints_ = 0;
};

}  // namespace

void index_lines(std::string_view text, LineIndex& index) {
  index.text.clear();
  index.hints.clear();
  index.ascii = true;
  const ChunkScan scan = chunk_scan();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  Indexer indexer(text, index);
  std::size_t pos = 0;
  for (; pos + 17 <= text.size(); pos += 16) indexer.take(pos, scan(bytes + pos));
  if (pos < text.size()) {
    // The last few bytes from a zeroed copy: a zero byte starts no pair and ends no line.
    std::array<unsigned char, 32> tail{};
    const std::size_t left = text.size() - pos;
    std::memcpy(tail.data(), bytes + pos, left);
    ChunkMasks m = scan(tail.data());
    const std::uint32_t keep = (std::uint32_t{1} << left) - 1;
    indexer.take(pos, {m.candidates & keep, m.newlines & keep, m.high & keep});
  }
  indexer.finish();
}

}  // namespace kestrune::commands::scanner

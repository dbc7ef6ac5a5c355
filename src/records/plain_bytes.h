#pragma once
// Finds where a JSON string's plain run ends: the first quote, backslash, control character or
// non-ASCII byte. Sixteen bytes at a time with SSE2 (part of every x86-64), byte by byte elsewhere
// and for the last few bytes, so nothing past the end of the text is ever read.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune::records::detail {

inline bool is_plain_string_byte(unsigned char c) { return c != '"' && c != '\\' && c >= 0x20 && c < 0x80; }

// The number of plain bytes at the start of [p, p + n).
inline std::size_t plain_prefix(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // A signed compare catches both the control characters and the bytes from 0x80 up.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                                         _mm_cmplt_epi8(block, space));
    if (const int mask = _mm_movemask_epi8(special)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && is_plain_string_byte(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

}  // namespace kestrune::records::detail

/*
 * Reads an http or https address the way the URL standard's parser does, rebuilds it as one
 * normalized string, and decides whether its host may be opened. Control runs from
 * `check_web_address` through `checked_web_address` to `parse_web_address`, which splits the text
 * and gives the host to `parse_host`; there each spelling of an IP address is reduced to one
 * canonical text. The local-address tests compare bytes read from that canonical text, so parsing
 * has to come before them. Names are resolved only when local addresses are disallowed and the
 * host is no literal. Nothing is kept between calls but the ICU handle in `domain_to_ascii`, and
 * failures come back as refusal texts.
 */
#include "net/web_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/percent_decoding.h"

namespace kestrune::net {
namespace {

// The browser's reading of an address is the URL standard's; every step below follows its parser
// for the two special schemes the check admits, so the host decided on is the host the WebKit view
// and the shared Chromium connect to.

constexpr std::string_view kNoScheme = "the address must start with http:// or https://";
constexpr std::string_view kNoHost = "the address has no valid host";

// The lambda takes an unsigned char because `std::tolower` is undefined for negative values, which
// bytes from 0x80 up would be where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Accepts only well-formed UTF-8: the lead byte gives the sequence length, the bytes after it add
// six bits each. E2 82 AC gives 0x2, then 0x82, then 0x20AC. Empty text is valid.
bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. Overlong forms fall below it:
    // C0 80 decodes to 0, under 0x80, and is refused, as are surrogates and values past 0x10FFFF.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// ---- percent-encode sets -----------------------------------------------------------------

bool c0_control_set(unsigned char c) { return c <= 0x1F || c > 0x7E; }
// The sets build on one another, so a character added to `query_set` also reaches the
// special-query, path and userinfo sets. Zero is kept away from `strchr`, which would match it
// with the string's terminator.
bool fragment_set(unsigned char c) { return c0_control_set(c) || (c != 0 && std::strchr(" \"<>`", c) != nullptr); }
bool query_set(unsigned char c) { return c0_control_set(c) || (c != 0 && std::strchr(" \"#<>", c) != nullptr); }
bool special_query_set(unsigned char c) { return query_set(c) || c == '\''; }
bool path_set(unsigned char c) { return query_set(c) || (c != 0 && std::strchr("?`{}^", c) != nullptr); }
bool userinfo_set(unsigned char c) { return path_set(c) || (c != 0 && std::strchr("/:;=@[\\]|", c) != nullptr); }

// Works byte by byte, so a two-byte character such as C3 A9 becomes "%C3%A9". None of the sets
// above holds "%", which leaves escapes already in the input as they are instead of encoding them
// twice.
template <typename InSet>
void percent_encode(std::string& out, std::string_view bytes, InSet in_set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

// ---- hosts -------------------------------------------------------------------------------

// A part of an IPv4 address: decimal, octal ("0" prefix) or hexadecimal ("0x"); nothing when the
// text is none of these. Values past 2^32 are kept as 2^32 + 1, enough to be refused.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  // "0x" alone passes with no digits left and counts as 0. A lone "0" stays decimal, "010" is
  // octal 8, and "08" is no number because 8 is no octal digit.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  // Capping after each digit keeps the 64-bit arithmetic from wrapping however long the text is,
  // and a capped value stays at the cap. Without it, a long run of digits could wrap round to a
  // small, acceptable address.
  constexpr std::uint64_t kTooLarge = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (radix == 16 && base::hex_digit(c) >= 0) digit = base::hex_digit(c);
    if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = std::min(kTooLarge, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
  }
  return value;
}

// Gives at least one part, even for empty text, so callers may use `back()` unchecked. Empty
// labels are kept: "a..b" gives "a", "" and "b". The parts are views into `text` and must not
// outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

// Decides whether a domain must be read as IPv4, judging by its last label after dropping one
// trailing dot.
bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (ipv4_number(last)) return true;
  return !last.empty() && std::ranges::all_of(last, is_ascii_digit);
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  auto parts = split_dots(text);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part has 5 - n bytes to itself when there are n parts: below 2^32 for one, 2^24 for
  // two, 256 for four. This bound and the 255 limit above keep the parts from overlapping in the
  // sum.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// Fills eight 16-bit pieces from left to right and notes where "::" stood; the pieces after it are
// moved to the end once their number is known. Expects the text without its brackets.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  // Yields -1 past the end, so looking ahead needs no separate bounds check and can't be confused
  // with a byte, which is 0 to 255.
  auto c = [&](std::size_t offset = 0) -> int {
    return at + offset < input.size() ? static_cast<unsigned char>(input[at + offset]) : -1;
  };
  if (c() == ':') {
    if (c(1) != ':') return std::nullopt;
    at += 2;
    // The "::" itself takes up one zero piece, and `compress` is the index just after it. A second
    // "::" is refused because the split of zeros between the two would be ambiguous.
    compress = ++piece;
  }
  while (c() != -1) {
    if (piece == 8) return std::nullopt;
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && c() != -1 && base::hex_digit(static_cast<char>(c())) >= 0) {
      value = value * 16 + static_cast<unsigned>(base::hex_digit(static_cast<char>(c())));
      ++at;
      ++length;
    }
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal belong to a dotted IPv4 tail, so the position goes
      // back and they are read again as decimal. The tail needs two pieces, hence the limit of 6.
      at -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> v4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) ++at;
          else return std::nullopt;
        }
        if (c() == -1 || !is_ascii_digit(static_cast<char>(c()))) return std::nullopt;
        while (c() != -1 && is_ascii_digit(static_cast<char>(c()))) {
          const unsigned number = static_cast<unsigned>(c() - '0');
          // A leading zero is refused: after a first digit of 0 another digit fails, so "01" has
          // no octal reading here, unlike in `ipv4_number`.
          if (!v4_piece) v4_piece = number;
          else if (*v4_piece == 0) return std::nullopt;
          else v4_piece = *v4_piece * 10 + number;
          if (*v4_piece > 255) return std::nullopt;
          ++at;
        }
        // Two decimal numbers share a piece: 1 and then 2 give 1 * 0x100 + 2 = 0x0102. The piece
        // is complete after the second and the fourth number.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c() == ':') {
      ++at;
      // A single colon must be followed by something, so "1:" is refused, while in "1::" the
      // second colon is left for the top of the loop to take as the compression.
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  // Swaps the pieces after "::" with the zeros at the end, last one first. For "::1", `piece` is 2
  // and `compress` is 1, so one swap puts address[1] into address[7]. Without a "::", all eight
  // pieces must have been given.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece written out, and the strict comparison below keeps the
  // first of equally long runs. 1:0:0:2:0:0:0:3 therefore becomes "1:0:0:2::3".
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The piece before the run has already written its own colon, so one more completes "::"; at
      // the very start both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    // Digits are taken from the low end and put in front, which drops leading zeros. Zero yields
    // no digit at all, hence the "0" below.
    for (std::uint16_t v = address[i]; v; v >>= 4) piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece.empty() ? "0" : piece;
    if (i != 7) out += ':';
  }
  return out;
}

// Applied to the finished ASCII domain, so separators that percent-decoding or the IDNA mapping
// brought out are caught too. A "%" that survives decoding is refused as well. Zero is caught by
// the first test and doesn't reach `strchr`.
bool forbidden_domain_code_point(unsigned char c) {
  return c <= 0x20 || c == 0x7F || (std::strchr("#%/:<>?@[\\]^|", c) != nullptr);
}

// UTS #46 processing as the URL standard configures it: non-transitional, bidi and joiner rules
// on, no STD3 rules, no hyphen or DNS length checks.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const bool ascii = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string result;
  bool punycode = false;
  // An ASCII name with an "xn--" label still goes through ICU, since its Punycode has to be
  // validated; other ASCII names only need lowercasing.
  for (auto label : split_dots(domain)) punycode = punycode || lower(label.substr(0, 4)) == "xn--";
  if (ascii && !punycode) {
    result = lower(domain);
  } else {
    // Opened on first use and shared by later calls for the life of the process. If opening fails,
    // the pointer is null and names that need ICU are refused.
    static const UIDNA* idna = [] {
      UErrorCode status = U_ZERO_ERROR;
      return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                 UIDNA_NONTRANSITIONAL_TO_UNICODE,
                             &status);
    }();
    if (!idna) return std::nullopt;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    result.resize(std::max<std::size_t>(64, domain.size() * 4));
    auto length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                         static_cast<int32_t>(result.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second call gets a buffer of exactly
    // that size. The missing room for a terminator is only a warning, which `U_FAILURE` doesn't
    // count. Status and info are reset because the first call has written to both.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      status = U_ZERO_ERROR;
      info = UIDNA_INFO_INITIALIZER;
      result.resize(static_cast<std::size_t>(length));
      length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                      static_cast<int32_t>(result.size()), &info, &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    // ICU reports faults in the name itself through `info.errors`, not through the status, so both
    // have to be looked at. The kinds listed here are tolerated; any other refuses the name.
    constexpr std::uint32_t kNotChecked = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                          UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                          UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~kNotChecked) != 0) return std::nullopt;
    result.resize(static_cast<std::size_t>(length));
  }
  // Mapping can leave nothing, as for a name made only of soft hyphens, and the empty-label error
  // is among those tolerated above.
  if (result.empty()) return std::nullopt;
  if (std::ranges::any_of(result, [](char c) { return forbidden_domain_code_point(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return result;
}

// `serialized` goes into the href, where an IPv6 address needs brackets; `name` becomes
// `WebAddress::host`, which `inet_pton` can read because it has none.
struct Host {
  std::string serialized;  // a domain, a dotted IPv4 address or a bracketed IPv6 address
  std::string name;        // the same without brackets
};

std::optional<Host> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::nullopt;
    // Starting with "[" and ending with "]" means at least two characters, so the subtraction
    // can't wrap.
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    const auto text = serialize_ipv6(*address);
    return Host{"[" + text + "]", text};
  }
  const auto domain = base::percent_decode(input);
  // Decoding can produce arbitrary bytes, so the check made on the whole address doesn't cover its
  // result.
  if (!valid_utf8(domain)) return std::nullopt;
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  if (ends_in_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    const auto text = serialize_ipv4(*address);
    return Host{text, text};
  }
  return Host{*ascii, *ascii};
}

// Escaped dots arrive here still escaped, because `percent_encode` leaves "%" alone; "%2E" and
// "%2e" are the same after lowercasing.
bool single_dot(std::string_view segment) { return segment == "." || lower(segment) == "%2e"; }
bool double_dot(std::string_view segment) {
  const auto text = lower(segment);
  return text == ".." || text == ".%2e" || text == "%2e." || text == "%2e%2e";
}

// ---- local addresses ---------------------------------------------------------------------

bool local_v4(const unsigned char* b) {
  return b[0] == 0 || b[0] == 10 || b[0] == 127 || (b[0] == 169 && b[1] == 254) ||
         (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) ||
         (b[0] == 100 && (b[1] & 0xC0) == 64) || (b[0] == 198 && (b[1] & 0xFE) == 18);
}

bool all_zero(const unsigned char* b, std::size_t count) {
  return std::all_of(b, b + count, [](unsigned char c) { return c == 0; });
}

// The IPv4 address an IPv6 one carries and reaches (the stack, a translator or a relay hands
// it on), judged as that address itself would be.
const unsigned char* embedded_v4(const unsigned char* b) {
  // The result points into `b` at four bytes in network order, ready for `local_v4`, or is null
  // when no form matches. For 2002:7f00:1:: the bytes from index 2 are 7F 00 00 01, which is
  // 127.0.0.1.
  static constexpr unsigned char kNat64[] = {0x00, 0x64, 0xFF, 0x9B};
  if (all_zero(b, 10) && b[10] == 0xFF && b[11] == 0xFF) return b + 12;                 // mapped ::ffff:0:0/96
  if (all_zero(b, 8) && b[8] == 0xFF && b[9] == 0xFF && all_zero(b + 10, 2)) return b + 12;  // ::ffff:0:0:0/96
  if (all_zero(b, 12)) return b + 12;                                                   // compatible ::/96
  if (std::memcmp(b, kNat64, 4) == 0 && all_zero(b + 4, 8)) return b + 12;              // NAT64 64:ff9b::/96
  if (b[0] == 0x20 && b[1] == 0x02) return b + 2;                                       // 6to4 2002::/16
  return nullptr;
}

// Takes sixteen bytes in network order. The masks ignore the bits outside the prefix: fd00::1
// matches fc00::/7 because 0xFD & 0xFE is 0xFC, and link-local runs from fe80 to febf.
bool local_v6(const unsigned char* b) {
  static constexpr std::array<unsigned char, 16> zero{};
  std::array<unsigned char, 16> loopback{};
  loopback[15] = 1;
  if (std::memcmp(b, zero.data(), 16) == 0 || std::memcmp(b, loopback.data(), 16) == 0) return true;
  if ((b[0] & 0xFE) == 0xFC) return true;                  // unique local fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // link-local fe80::/10
  // The local-use NAT64 prefix 64:ff9b:1::/48 leads to a translator of this network's own.
  static constexpr unsigned char kLocalNat64[] = {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01};
  if (std::memcmp(b, kLocalNat64, 6) == 0) return true;
  const unsigned char* v4 = embedded_v4(b);
  return v4 && local_v4(v4);
}

// Asks for both address families, as the hints name none; the stream type keeps an address from
// being listed once per socket type. A failed lookup gives nothing, one without IPv4 or IPv6
// entries an empty list, and `checked_web_address` refuses both.
std::optional<std::vector<std::string>> system_resolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::vector<std::string> addresses;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, text, sizeof text);
    } else if (entry->ai_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  return addresses;
}

}  // namespace

// The copy supplies the terminating zero `inet_pton` needs. False is also the answer for names and
// for shorthand such as "127.1", so it doesn't mean "public": a host from outside has to go
// through `parse_web_address` first.
bool is_local_ip_literal(std::string_view host) {
  std::string text(host);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return local_v4(bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return local_v6(bytes);
  return false;
}

// Works from left to right: scheme, authority, path, query, fragment. `rest`, `authority`,
// `host_text` and `port_text` are views into `input`, which therefore must not change once they
// are taken.
std::expected<WebAddress, std::string> parse_web_address(std::string_view url) {
  // Leading and trailing C0 controls and spaces go, then every tab and line break.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string input;
  input.reserve(url.size());
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  if (!valid_utf8(input)) return std::unexpected(std::string(kNoHost));

  std::size_t at = 0;
  if (input.empty() || !std::isalpha(static_cast<unsigned char>(input[0]))) return std::unexpected(std::string(kNoScheme));
  while (at < input.size() && (std::isalnum(static_cast<unsigned char>(input[at])) || input[at] == '+' ||
                               input[at] == '-' || input[at] == '.'))
    ++at;
  if (at == input.size() || input[at] != ':') return std::unexpected(std::string(kNoScheme));
  WebAddress out;
  out.scheme = lower(std::string_view(input).substr(0, at));
  if (out.scheme != "http" && out.scheme != "https") {
    return std::unexpected(std::string("only http and https addresses may be opened"));
  }
  ++at;
  std::string_view rest = std::string_view(input).substr(at);
  // Special schemes take any run of "/" and "\" before the authority.
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);

  const auto authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority.size());
  std::string userinfo;
  // The last "@" counts, so "a@b@c" names host c, and the earlier "@" becomes "%40" in the user
  // name. Splitting at the first one would choose another host.
  if (const auto last_at = authority.rfind('@'); last_at != std::string_view::npos) {
    const auto credentials = authority.substr(0, last_at);
    authority.remove_prefix(last_at + 1);
    if (authority.empty()) return std::unexpected(std::string(kNoHost));
    const auto colon = credentials.find(':');
    std::string username;
    std::string password;
    percent_encode(username, credentials.substr(0, colon), userinfo_set);
    if (colon != std::string_view::npos) percent_encode(password, credentials.substr(colon + 1), userinfo_set);
    // Empty credentials vanish together with their "@", and an empty password loses its colon:
    // "user:@h" becomes "user@h".
    if (!username.empty() || !password.empty()) userinfo = username + (password.empty() ? "" : ":" + password) + "@";
  }

  std::string_view host_text = authority;
  std::string_view port_text;
  bool has_port = false;
  bool in_brackets = false;
  // Only a colon outside brackets starts the port, so "[::1]:8080" splits into "[::1]" and "8080"
  // and not inside the IPv6 address.
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      host_text = authority.substr(0, i);
      port_text = authority.substr(i + 1);
      has_port = true;
      break;
    }
  }
  if (host_text.empty()) return std::unexpected(std::string(kNoHost));
  // A colon with nothing after it is allowed and means no port, since the digit test holds for
  // empty text.
  if (has_port && !std::ranges::all_of(port_text, is_ascii_digit)) return std::unexpected(std::string(kNoHost));
  auto host = parse_host(host_text);
  if (!host) return std::unexpected(std::string(kNoHost));
  out.host = host->name;
  std::string port;
  if (!port_text.empty()) {
    std::uint32_t value = 0;
    for (char c : port_text) {
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after every digit, so `value` can't overflow on a long run. Leading zeros
      // disappear: "0080" is 80 and, for http, is left out as the standard port.
      if (value > 65535) return std::unexpected(std::string(kNoHost));
    }
    const std::uint32_t standard = out.scheme == "http" ? 80 : 443;
    if (value != standard) port = ":" + std::to_string(value);
  }

  // Path segments: "/" and "\" separate, "." and ".." (also percent-encoded) are resolved.
  std::vector<std::string> path;
  if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::string buffer;
  // Runs one step past the last character so that the final segment is also closed. With no path
  // at all, the empty buffer becomes one empty segment and the href ends in "/".
  for (std::size_t i = 0;; ++i) {
    const bool end = i == rest.size() || rest[i] == '?' || rest[i] == '#';
    if (end || rest[i] == '/' || rest[i] == '\\') {
      const bool separator = !end;
      if (double_dot(buffer)) {
        // ".." at the root has nothing to remove and is dropped. As the last segment, a dot form
        // leaves an empty one behind to keep the trailing slash: "/a/.." becomes "/" and "/a/."
        // becomes "/a/".
        if (!path.empty()) path.pop_back();
        if (!separator) path.emplace_back();
      } else if (single_dot(buffer)) {
        if (!separator) path.emplace_back();
      } else {
        path.push_back(buffer);
      }
      buffer.clear();
      if (end) {
        rest.remove_prefix(i);
        break;
      }
      continue;
    }
    percent_encode(buffer, rest.substr(i, 1), path_set);
  }
  std::string query;
  std::string fragment;
  if (rest.starts_with('?')) {
    const auto hash = rest.find('#');
    query = "?";
    // The length leaves out the "?": for "?a=1#x" the hash is at 4, and three characters from
    // index 1 give "a=1".
    percent_encode(query, rest.substr(1, hash == std::string_view::npos ? hash : hash - 1), special_query_set);
    rest.remove_prefix(hash == std::string_view::npos ? rest.size() : hash);
  }
  if (rest.starts_with('#')) {
    fragment = "#";
    percent_encode(fragment, rest.substr(1), fragment_set);
  }

  out.href = out.scheme + "://" + userinfo + host->serialized + port;
  for (const auto& segment : path) out.href += "/" + segment;
  out.href += query + fragment;
  return out;
}

// Only parses: there is no local-address test and no lookup, so the host returned may well be a
// local one.
std::expected<std::string, std::string> web_address_host(std::string_view url) {
  auto parsed = parse_web_address(url);
  if (!parsed) return std::unexpected(parsed.error());
  return parsed->host;
}

// Runs the cheap tests first and resolves a name only if they don't settle the matter. With
// `allow_local` set, neither the local tests nor the lookup take place.
std::expected<std::string, std::string> checked_web_address(std::string_view url, bool allow_local,
                                                            const HostResolver& resolve) {
  auto parsed = parse_web_address(url);
  if (!parsed) return std::unexpected(parsed.error());
  if (allow_local) return parsed->href;
  const std::string& host = parsed->host;
  const std::string refusal = "local and private addresses may not be opened: " + host;
  if (is_local_ip_literal(host)) return std::unexpected(refusal);
  unsigned char bytes[16];
  // A literal that got past the local test is public and needs no lookup. The host is canonical by
  // now, so `inet_pton` recognizes it however it was first written.
  if (inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1) {
    return parsed->href;
  }
  std::string name = host;
  while (name.ends_with('.')) name.pop_back();
  // With trailing dots removed, "localhost." is caught as well; a host of dots alone ends up empty
  // and is refused.
  if (name.empty() || name == "localhost" || name.ends_with(".localhost")) return std::unexpected(refusal);
  // A name that resolves nowhere here may still reach a local service from the browser's own
  // resolver (a search domain, a later record): only names known to be public pass.
  auto addresses = resolve ? resolve(name) : system_resolve(name);
  if (!addresses || addresses->empty()) return std::unexpected("the address's host does not resolve: " + host);
  // One local address among several is enough to refuse the name, since the program can't tell
  // which of them a connection would use.
  for (const auto& address : *addresses)
    if (is_local_ip_literal(address)) return std::unexpected(refusal);
  return parsed->href;
}

// Uses the system's resolver and drops the normalized address; a caller that goes on to load it
// should take the text from `checked_web_address`, so that what was judged is what is opened.
std::expected<void, std::string> check_web_address(std::string_view url, bool allow_local) {
  auto checked = checked_web_address(url, allow_local);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

}  // namespace kestrune::net

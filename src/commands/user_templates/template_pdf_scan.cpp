#include "commands/user_templates/template_pdf_scan.h"

#include <algorithm>

#include "base/utf8.h"
#include "commands/user_templates/user_template.h"

namespace kestrune::commands::user_templates {
namespace {

constexpr std::string_view kPlainMarker = R"({"format":"TX-TPL-V1")";
constexpr std::string_view kTokenMarker = "TX-TPL:";
constexpr std::size_t kUnendedTokenLimit = 4096;

// string_view's find jumps between candidates with memchr on the needle's first byte; on a PDF's
// compressed streams that is several times faster than glibc's memmem.
std::size_t find_bytes(std::string_view haystack, std::string_view needle, std::size_t from = 0) {
  return haystack.find(needle, from);
}

// The end (one past the closing brace) of the object opening at `open`, or nothing when the
// bytes end first. Bytes stand in for characters: every character the scan looks at is ASCII,
// and no byte of a multi-byte or invalid sequence is.
std::optional<std::size_t> object_end(std::string_view bytes, std::size_t open) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = open; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (escaped) {
      escaped = false;
    } else if (in_string && c == '\\') {
      escaped = true;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (!in_string && c == '{') {
      ++depth;
    } else if (!in_string && c == '}') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::nullopt;
}

// Whether a white space character (any of Unicode's) starts at `i`.
bool space_at(std::string_view bytes, std::size_t i) {
  const auto window = bytes.substr(i, 3);
  return base::trim_whitespace(window).data() != window.data();
}

// The token after the marker: up to the first white space, ")" or "<"; with none of them in the
// rest of the bytes, the rest cut at a character boundary within 4096 bytes.
std::string token_after(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const auto byte = static_cast<unsigned char>(rest[i]);
    if (byte == ')' || byte == '<') return base::to_utf8_lossy(rest.substr(0, i));
    // Only these bytes can begin a white space character.
    const bool may_be_space = byte <= ' ' || byte == 0xC2 || (byte >= 0xE1 && byte <= 0xE3);
    if (may_be_space && space_at(rest, i)) return base::to_utf8_lossy(rest.substr(0, i));
  }
  // A few bytes more, so that a character cut by the limit is read whole before the cut.
  auto text = base::to_utf8_lossy(rest.substr(0, kUnendedTokenLimit + 4));
  std::size_t cut = std::min(text.size(), kUnendedTokenLimit);
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_token_base64(std::string_view token) {
  std::string out;
  out.reserve(token.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : token) {
    if (c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '=') break;
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::expected<std::string, std::string> find_template_payload(std::string_view bytes) {
  if (const auto open = find_bytes(bytes, kPlainMarker); open != std::string_view::npos) {
    if (const auto end = object_end(bytes, open)) {
      auto text = base::to_utf8_lossy(bytes.substr(open, *end - open));
      auto decoded = records::from_text<TemplateExportPayload>(text);
      if (!decoded) return std::unexpected("Found TX-TPL-V1 marker but JSON invalid: " + decoded.error());
      return text;
    }
  }
  const auto marker = find_bytes(bytes, kTokenMarker);
  if (marker == std::string_view::npos) return std::unexpected(std::string(kNoTemplateInPdf));
  const auto token = token_after(bytes.substr(marker + kTokenMarker.size()));
  auto decoded = decode_token_base64(base::trim_whitespace(token));
  if (!decoded || !base::is_valid_utf8(*decoded)) return std::unexpected(std::string(kNoTemplateInPdf));
  auto payload = records::from_text<TemplateExportPayload>(*decoded);
  if (!payload) return std::unexpected("Base64 decoded but JSON invalid: " + payload.error());
  return std::move(*decoded);
}

}  // namespace kestrune::commands::user_templates

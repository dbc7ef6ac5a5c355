/*
 * Splits an absolute URL by cutting pieces off the text: the scheme first, then the fragment, the
 * query, and last the authority and path. Each cut shortens `rest`, so the order of the steps
 * decides which part a delimiter belongs to. Nothing is percent-decoded, and a failure gives back
 * a text rather than a partly filled result.
 */
#include "config/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestrune::config {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::ranges::all_of(scheme, [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  ParsedUrl url;
  auto colon = text.find(':');
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) {
    return std::unexpected("relative URL without a base");
  }
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  // The fragment is cut before the query because a "?" after "#" belongs to the fragment:
  // "a:b#c?d" gives the fragment "c?d" and no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // Only the authority is searched, so an "@" in the path is accepted.
    if (authority.find('@') != std::string_view::npos) {
      return std::unexpected("credentials in a URL are not supported");
    }
    std::string_view host = authority;
    // A "]" after the last colon means that colon is inside a bracketed address: "[::1]" stays
    // whole, while "[::1]:80" splits into "[::1]" and 80.
    if (auto port_colon = authority.rfind(':');
        port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
      host = authority.substr(0, port_colon);
      std::string_view digits = authority.substr(port_colon + 1);
      // "host:" is accepted and leaves the port unset.
      if (!digits.empty()) {
        std::uint16_t port = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // 65536 fails as out of range for 16 bits, and "80x" fails because parsing stops before
        // the end.
        if (error != std::errc() || end != digits.data() + digits.size()) {
          return std::unexpected("invalid port number");
        }
        url.port = port;
      }
    }
    if (host.empty()) return std::unexpected("empty host");
    url.host = lower(host);
    url.path = rest.empty() ? "/" : std::string(rest);
  } else {
    url.path = rest;
  }
  return url;
}

}  // namespace kestrune::config

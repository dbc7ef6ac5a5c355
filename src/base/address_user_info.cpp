#include "base/address_user_info.h"

#include <algorithm>
#include <initializer_list>

namespace kestrune::base {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether what stands before an address's first "/" can be a host and port: a ":" in it (after a
// bracketed IPv6 address's "]") only where a port of digits follows it.
bool can_be_host_and_port(std::string_view head) {
  if (head.starts_with('[')) {
    const auto close = head.find(']');
    if (close == std::string_view::npos) return false;
    head.remove_prefix(close + 1);
  }
  const auto colon = head.find(':');
  return colon == std::string_view::npos || is_digits(head.substr(colon + 1));
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The schemes the URL standard reads an authority after whatever slashes follow, none too
// ("http:u:p@host", "http:/u:p@host", "http:///u:p@host"), as browsers and Node.js do (and libcurl
// for a proxy); "file" names no login.
bool is_special_scheme(std::string_view scheme) {
  for (const std::string_view special : {"http", "https", "ws", "wss", "ftp"}) {
    if (scheme.size() == special.size() &&
        std::equal(scheme.begin(), scheme.end(), special.begin(), [](char a, char b) { return lower_ascii(a) == b; }))
      return true;
  }
  return false;
}

// Where the authority begins of the address whose scheme ends at the ":" at `colon`; nothing
// where no address stands there: a scheme (its characters) must come before it, and "//" after
// it unless the scheme is one of the special ones.
std::optional<std::size_t> authority_after(std::string_view text, std::size_t colon) {
  std::size_t start = colon;
  while (start > 0 && is_scheme_char(text[start - 1])) --start;
  if (start == colon) return std::nullopt;
  std::size_t at = colon + 1;
  if (is_special_scheme(text.substr(start, colon - start))) {
    while (at < text.size() && (text[at] == '/' || text[at] == '\\')) ++at;
    return at;
  }
  if (text.substr(at, 2) != "//") return std::nullopt;
  return at + 2;
}

// Calls `each` with the start of every address's authority in `text`, and of its scheme, until
// it answers where to go on from (npos: stop).
template <class Each>
void for_each_authority(std::string_view text, Each each) {
  for (auto colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    const auto authority = authority_after(text, colon);
    if (!authority) continue;
    std::size_t start = colon;
    while (start > 0 && is_scheme_char(text[start - 1])) --start;
    const std::size_t next = each(start, *authority);
    if (next == std::string_view::npos) return;
    colon = next - 1;
  }
}

}  // namespace

std::optional<std::string_view> address_user_info(std::string_view authority) {
  const auto slash = authority.find('/');
  const std::string_view head = authority.substr(0, slash);
  auto end = head.rfind('@');
  if (end == std::string_view::npos && slash != std::string_view::npos && !can_be_host_and_port(head)) {
    if (const auto next = authority.find('@', slash); next != std::string_view::npos) {
      const auto path = authority.find('/', next);
      end = authority.rfind('@', path == std::string_view::npos ? std::string_view::npos : path - 1);
    }
  }
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view user_info = authority.substr(0, end);
  if (user_info.find("://") != std::string_view::npos) return std::nullopt;
  return user_info;
}

bool any_address_user_info(std::string_view value, bool (*test)(std::string_view user_info)) {
  bool found = false;
  for_each_authority(value, [&](std::size_t, std::size_t authority) {
    const auto user_info = address_user_info(value.substr(authority));
    found = user_info && test(*user_info);
    return found ? std::string_view::npos : authority;
  });
  return found;
}

std::optional<std::size_t> first_authority(std::string_view text) {
  std::optional<std::size_t> first;
  for_each_authority(text, [&](std::size_t, std::size_t authority) {
    first = authority;
    return std::string_view::npos;
  });
  return first;
}

bool names_login(std::string_view user_info) { return !user_info.empty() && user_info != ":"; }

bool holds_url_password(std::string_view value) {
  return any_address_user_info(value, [](std::string_view user_info) {
    const auto colon = user_info.find(':');
    return colon != std::string_view::npos && colon + 1 < user_info.size();
  });
}

std::string hide_address_user_info(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for_each_authority(text, [&](std::size_t start, std::size_t authority) {
    const char before = start > 0 ? text[start - 1] : '\0';
    const bool quoted = before == '\'' || before == '"' || before == '`';
    // A quoted address ends at its quote (or the line's end), any other at a blank too.
    const char quote_ends[] = {before, '\r', '\n'};
    const auto run_end = text.find_first_of(
        quoted ? std::string_view(quote_ends, sizeof quote_ends) : std::string_view(" \t\r\n"), authority);
    const auto user_info = address_user_info(
        text.substr(authority, run_end == std::string_view::npos ? std::string_view::npos : run_end - authority));
    if (!user_info || user_info->empty()) return authority;
    out.append(text.substr(copied, authority - copied));
    out += "***";
    copied = authority + user_info->size();
    return copied;  // the search goes on at the "@" that ends it
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace kestrune::base

#pragma once
// The logins that git's settings and stores hold, as texts to mask wherever a tool's result
// repeats one, the way a CI system masks a secret it holds: every copy of it, whatever printed
// it, with the address it belongs to left readable ("https://***@host/repo").

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::base {

// One text to mask, and what it is shown as.
struct LoginText {
  std::string text;
  std::string shown;
  friend bool operator==(const LoginText&, const LoginText&) = default;
};

// A secret shorter than this is masked only in the form it was found in ("//user:pw@",
// "pw@proxy", "password=pw"), never alone: a short value masked wherever it stands ("true" of an
// "X-Debug: true" header) would mask that word in every result. Eight is the shortest value a CI
// system (GitLab, for a masked variable) masks.
inline constexpr std::size_t kShortestLoneLogin = 8;

// The login of every address in `text`, each "scheme://" whose user information names one as
// address_user_info reads it (a key of git's such as "url.https://u:p@host/.insteadof" too):
// "://user:password@" shown as "://***@", and the password alone, as written and as git
// percent-decodes it, shown as "***".
void add_address_logins(std::string_view text, std::vector<LoginText>& logins);

// The login of a proxy's address, with a scheme or without one, as holds_proxy_login finds it
// (libcurl's reading among them): "user:password@" shown as "***@", and its password (or its user
// where it names no password: a user alone is a token to a proxy) alone as "***".
void add_proxy_login(std::string_view value, std::vector<LoginText>& logins);

// `secret` alone, shown as "***" (nothing for one shorter than kShortestLoneLogin).
void add_lone_login(std::string_view secret, std::vector<LoginText>& logins);

// `logins` without repeats, the longest text first, so that an address's whole login is masked
// before its password alone.
std::vector<LoginText> ordered_logins(std::vector<LoginText> logins);

// `text` with every copy of each login's text, in the order given, shown as its `shown`.
std::string masked_logins(std::string_view text, std::span<const LoginText> logins);

}  // namespace kestrune::base

#include "base/git_login_values.h"

#include <algorithm>

#include "base/address_user_info.h"
#include "base/percent_decoding.h"
#include "base/proxy_environment.h"

namespace kestrune::base {
namespace {

constexpr std::string_view kMask = "***";

// The password of a login's user information, after its first ":"; empty where it names none.
std::string_view password_of(std::string_view user_info) {
  const auto colon = user_info.find(':');
  return colon == std::string_view::npos ? std::string_view() : user_info.substr(colon + 1);
}

void add_password(std::string_view password, std::vector<LoginText>& logins) {
  add_lone_login(password, logins);
  if (const std::string decoded = percent_decode(password); decoded != password) add_lone_login(decoded, logins);
}

}  // namespace

void add_lone_login(std::string_view secret, std::vector<LoginText>& logins) {
  if (secret.size() >= kShortestLoneLogin) logins.push_back({std::string(secret), std::string(kMask)});
}

void add_address_logins(std::string_view text, std::vector<LoginText>& logins) {
  for (std::size_t from = 0; from < text.size();) {
    const auto found = first_authority(text.substr(from));
    if (!found) return;
    const std::size_t authority = from + *found;
    // What stands between the scheme's ":" and the authority ("//", or a special scheme's
    // slashes) goes with the login, so that a user alone ("//git@") is masked where it stands in
    // an address, never in an e-mail address that happens to share it.
    std::size_t lead = authority;
    while (lead > from && (text[lead - 1] == '/' || text[lead - 1] == '\\')) --lead;
    const auto user_info = address_user_info(text.substr(authority));
    if (user_info && names_login(*user_info)) {
      const std::string_view before = text.substr(lead, authority - lead);
      logins.push_back({std::string(before) + std::string(*user_info) + "@", std::string(before) + "***@"});
      add_password(password_of(*user_info), logins);
    }
    from = authority;
  }
}

void add_proxy_login(std::string_view value, std::vector<LoginText>& logins) {
  if (!holds_proxy_login(value)) return;
  add_address_logins(value, logins);
  // Without a scheme, libcurl reads the login from the start of the address.
  const auto user_info = first_authority(value) ? std::nullopt : address_user_info(value);
  if (user_info && names_login(*user_info)) {
    logins.push_back({std::string(*user_info) + "@", "***@"});
    const std::string_view password = password_of(*user_info);
    add_password(password.empty() ? user_info->substr(0, user_info->find(':')) : password, logins);
  }
  if (const auto read = read_proxy_address(value)) {
    if (read->password && !read->password->empty())
      add_password(*read->password, logins);
    else if (read->user && !read->user->empty())
      add_password(*read->user, logins);
  }
}

std::vector<LoginText> ordered_logins(std::vector<LoginText> logins) {
  std::ranges::sort(logins, [](const LoginText& a, const LoginText& b) {
    if (a.text.size() != b.text.size()) return a.text.size() > b.text.size();
    return a.text < b.text;
  });
  const auto repeats = std::ranges::unique(logins, [](const LoginText& a, const LoginText& b) { return a.text == b.text; });
  logins.erase(repeats.begin(), repeats.end());
  return logins;
}

std::string masked_logins(std::string_view text, std::span<const LoginText> logins) {
  std::string out(text);
  for (const auto& login : logins) {
    if (login.text.empty()) continue;
    for (auto at = out.find(login.text); at != std::string::npos; at = out.find(login.text, at + login.shown.size()))
      out.replace(at, login.text.size(), login.shown);
  }
  return out;
}

}  // namespace kestrune::base

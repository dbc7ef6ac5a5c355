#include "commands/permissions/url_guard.h"

#include <array>
#include <mutex>

#include "base/unicode_case.h"

namespace kestrune::commands::permissions {
namespace {

constexpr std::array<std::string_view, 6> kBlockedSchemes = {"file://", "chrome://", "chrome-extension://",
                                                             "about:", "javascript:", "data:text/html"};

std::mutex hosts_mutex;
std::vector<std::string>& configured_hosts() {
  static std::vector<std::string> hosts = default_blocked_hosts();
  return hosts;
}

}  // namespace

std::vector<std::string> default_blocked_hosts() {
  return {"chase.com",      "bankofamerica.com", "wellsfargo.com",          "paypal.com",
          "stripe.com",     "venmo.com",         "accounts.google.com",     "login.microsoftonline.com"};
}

void set_blocked_hosts(std::vector<std::string> hosts) {
  std::lock_guard lock(hosts_mutex);
  configured_hosts() = hosts.empty() ? default_blocked_hosts() : std::move(hosts);
}

std::optional<std::string> check_url_scheme(std::string_view url) {
  const std::string text = base::unicode_lower(url);
  for (std::string_view scheme : kBlockedSchemes)
    if (text.starts_with(scheme)) return "Blocked URL scheme";
  std::string_view rest = text;
  if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  const std::string_view host = rest.substr(0, rest.find('/'));
  std::vector<std::string> rows;
  {
    std::lock_guard lock(hosts_mutex);
    rows = configured_hosts();
  }
  rows.insert(rows.begin(), "bank");
  rows.push_back("localhost:0");
  for (const auto& row : rows)
    if (host.find(base::unicode_lower(row)) != std::string_view::npos) return "Blocked domain (banking/auth)";
  return std::nullopt;
}

}  // namespace kestrune::commands::permissions

#pragma once
// The address test of the agent's browser: no local files, browser internals or script, and no
// banking, payment or sign-in hosts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::permissions {

// Host substrings refused besides "bank" and "localhost:0": three retail banks, two payment
// services, a mobile payment app and two identity providers' sign-in hosts, in that order.
std::vector<std::string> default_blocked_hosts();
// The setting's value; an empty list restores the defaults.
void set_blocked_hosts(std::vector<std::string> hosts);

// Nothing when the address may be opened; else "Blocked URL scheme" or
// "Blocked domain (banking/auth)".
std::optional<std::string> check_url_scheme(std::string_view url);

}  // namespace kestrune::commands::permissions

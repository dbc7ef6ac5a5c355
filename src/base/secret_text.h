#pragma once
// Keeping a secret out of a text that is shown, logged or stored: every copy of it becomes
// "***". The one form every error road uses (net/error_message.h builds on it); here so that a
// client without the HTTP layer (the maker's service client) uses the same one.

#include <string>
#include <string_view>

namespace kestrune::base {

// `text` with every copy of `secret` replaced by "***"; an empty secret changes nothing.
std::string hide_secret(std::string text, std::string_view secret);

}  // namespace kestrune::base

#pragma once
// A server address as logs and answers show it. An address may carry a user name and password
// ("ws://user:secret@host:8000"); that part is shown as "***", so the secret never reaches a
// log line or the page. The settings file keeps the address as written.

#include <string>
#include <string_view>

namespace kestrune::db::surreal {

inline constexpr std::string_view kMaskedUserInfo = "***";

// `address` with everything between "://" and its last "@" replaced by "***"; unchanged when
// it has no such part.
std::string masked_address(std::string_view address);

}  // namespace kestrune::db::surreal

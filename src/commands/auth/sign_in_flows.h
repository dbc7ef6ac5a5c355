#pragma once
// The two browser sign-ins to the maker's service. Each runs one whole flow and returns the
// account session; it keeps nothing, writes no key slot, file or log line, and sends no event.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "commands/auth/account_session.h"
#include "commands/auth/callback_waits.h"
#include "commands/auth/sign_in_settings.h"

namespace kestrune::commands::auth {

// Opens an address with the system's default handler; the error is the opener's text.
using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

// Everything a sign-in reaches outside itself, so tests can aim it at loopback fakes.
struct SignInServices {
  SignInSettings settings;
  UrlOpener open_url;
  CallbackLimits limits;  // its icon_url is filled from the settings
  std::chrono::milliseconds request_timeout = std::chrono::seconds(10);  // each outgoing request
};

// The settings from the environment, the desktop's opener and the standard limits.
SignInServices default_sign_in_services();

// Opens an address with the desktop's handler through the shell's launcher (an argument
// vector, never a shell line).
std::expected<void, std::string> open_with_desktop(const std::string& url);

std::expected<AccountSession, std::string> google_auth_start(const SignInServices& services);
std::expected<AccountSession, std::string> apple_auth_start(const SignInServices& services);

}  // namespace kestrune::commands::auth

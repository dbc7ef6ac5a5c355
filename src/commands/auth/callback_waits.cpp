#include "commands/auth/callback_waits.h"

#include <nlohmann/json.hpp>

#include "commands/auth/base64url.h"
#include "commands/auth/callback_pages.h"
#include "commands/auth/callback_request.h"

namespace kestrune::commands::auth {
namespace {

constexpr std::size_t kGoogleRequestCap = 4096;
constexpr std::size_t kAppleRequestCap = 8192;
constexpr std::string_view kNoCode = "No authorization code in callback";
constexpr std::string_view kNoIdToken = "No id_token in Apple callback";
constexpr std::string_view kStateMismatch = ": the state does not match this sign-in";

std::string because(std::string_view base, std::string_view reason) { return std::string(base) + std::string(reason); }

}  // namespace

bool id_token_carries_nonce(const std::string& id_token, const std::string& nonce) {
  const std::size_t first = id_token.find('.');
  if (first == std::string::npos) return false;
  const std::size_t second = id_token.find('.', first + 1);
  if (second == std::string::npos || id_token.find('.', second + 1) != std::string::npos) return false;
  auto payload = base64url_decode(std::string_view(id_token).substr(first + 1, second - first - 1));
  if (!payload) return false;
  const auto claims = nlohmann::json::parse(*payload, nullptr, /*allow_exceptions=*/false);
  if (!claims.is_object()) return false;
  auto found = claims.find("nonce");
  return found != claims.end() && found->is_string() && found->get<std::string>() == nonce;
}

std::expected<std::string, std::string> wait_for_google_callback(LoopbackListener listener,
                                                                 const std::string& expected_state,
                                                                 const CallbackLimits& limits) {
  auto connection = listener.accept_until(Clock::now() + limits.wait);
  if (!connection) return std::unexpected(connection.error());
  if (!*connection) return std::unexpected(std::string("Google Sign-In timed out (120s). Please try again."));
  CallbackConnection& browser = **connection;

  const CallbackQuery query = parse_callback_code(browser.read_request(kGoogleRequestCap, limits.read));
  if (query.code && query.state == expected_state) {
    browser.write_all(success_answer(limits.icon_url, kGoogleSuccessHeading));
    return *query.code;
  }
  browser.write_all(kGoogleFailureAnswer);
  if (query.error) return std::unexpected(because(kNoCode, ": " + *query.error));
  if (query.code) return std::unexpected(because(kNoCode, kStateMismatch));
  return std::unexpected(std::string(kNoCode));
}

std::expected<std::string, std::string> apple_auth_callback_page(LoopbackListener listener,
                                                                 const std::string& expected_state,
                                                                 const std::string& nonce,
                                                                 const CallbackLimits& limits) {
  const auto deadline = Clock::now() + limits.wait;
  for (;;) {
    auto connection = listener.accept_until(deadline);
    if (!connection) return std::unexpected(connection.error());
    if (!*connection) return std::unexpected(std::string("Apple Sign-In timed out (120s). Please try again."));
    CallbackConnection& browser = **connection;
    const std::string request = browser.read_request(kAppleRequestCap, limits.read);

    if (request.starts_with("POST ")) {
      const auto id_token = parse_apple_form_post(request, "id_token");
      const auto state = parse_apple_form_post(request, "state");
      if (id_token && state == expected_state && id_token_carries_nonce(*id_token, nonce)) {
        browser.write_all(success_answer(limits.icon_url, kAppleSuccessHeading));
        return *id_token;
      }
      browser.write_all(kAppleFailureAnswer);
      if (!id_token) return std::unexpected(std::string(kNoIdToken));
      if (state != expected_state) return std::unexpected(because(kNoIdToken, kStateMismatch));
      return std::unexpected(because(kNoIdToken, ": the ID token does not carry this sign-in's nonce"));
    }
    if (request.starts_with("GET ")) browser.write_all(kNoContentAnswer);
    // Anything else (an empty probe, another method) is closed unanswered; the wait goes on.
  }
}

}  // namespace kestrune::commands::auth

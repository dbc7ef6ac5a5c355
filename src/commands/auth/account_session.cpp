#include "commands/auth/account_session.h"

#include <cstdio>

namespace kestrune::commands::auth {

std::string format_credit(const std::optional<nlohmann::json>& credit) {
  if (!credit) return "0.00";
  if (credit->is_string()) return credit->get<std::string>();
  if (credit->is_number()) {
    // printf rounds the exact binary value, ties to even: 0.125 gives 0.12, 2.675 gives 2.67.
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", credit->get<double>());
    return text;
  }
  return "0.00";
}

std::expected<AccountSession, std::string> AccountSession::from_proxy_response(const ProxyAuthFields& response) {
  if (response.error) return std::unexpected("Authentication failed: " + *response.error);
  AccountSession session;
  session.session_token = response.session_token ? *response.session_token : response.token.value_or("");
  session.email = response.email.value_or("");
  session.key_prefix = response.key_prefix;
  session.api_key = response.api_key;
  session.plan = response.plan.value_or("free");
  session.credit_usd = format_credit(response.credit_usd);
  session.subscription_status = response.subscription_status.value_or("none");
  session.is_new_user = response.is_new_user.value_or(false);
  return session;
}

}  // namespace kestrune::commands::auth

#pragma once
// The records a sign-in exchanges: Google's token answer, the maker's service answer to a
// sign-in, and the account session handed to the page.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::auth {

struct GoogleTokenResponse {
  std::optional<std::string> id_token;
  std::optional<std::string> access_token;
  std::optional<std::string> error;
  std::optional<std::string> error_description;
};

inline auto describe(records::For<GoogleTokenResponse> r) {
  return r.record("GoogleTokenResponse", r.optional("id_token", &GoogleTokenResponse::id_token),
                  r.optional("access_token", &GoogleTokenResponse::access_token),
                  r.optional("error", &GoogleTokenResponse::error),
                  r.optional("error_description", &GoogleTokenResponse::error_description));
}

// The service's answer to "/auth/google" and to "/auth/apple": two records with the same fields.
struct ProxyAuthFields {
  std::optional<std::string> session_token;
  std::optional<std::string> token;
  std::optional<std::string> email;
  std::optional<std::string> key_prefix;
  std::optional<std::string> api_key;
  std::optional<std::string> plan;
  std::optional<nlohmann::json> credit_usd;  // a number or a text
  std::optional<std::string> subscription_status;
  std::optional<bool> is_new_user;
  std::optional<std::string> error;
};
struct ProxyGoogleAuthResponse : ProxyAuthFields {};
struct ProxyAppleAuthResponse : ProxyAuthFields {};

// The shared fields, as fields of the record `A` itself.
template <class A>
std::vector<records::FieldDecl> proxy_auth_fields(records::For<A> r) {
  auto of = []<class M>(M ProxyAuthFields::*member) { return static_cast<M A::*>(member); };
  return {r.optional("session_token", of(&A::session_token)), r.optional("token", of(&A::token)),
          r.optional("email", of(&A::email)), r.optional("key_prefix", of(&A::key_prefix)),
          r.optional("api_key", of(&A::api_key)), r.optional("plan", of(&A::plan)),
          r.optional("credit_usd", of(&A::credit_usd)), r.optional("subscription_status", of(&A::subscription_status)),
          r.optional("is_new_user", of(&A::is_new_user)), r.optional("error", of(&A::error))};
}
inline auto describe(records::For<ProxyGoogleAuthResponse> r) {
  return r.record("ProxyGoogleAuthResponse", proxy_auth_fields(r));
}
inline auto describe(records::For<ProxyAppleAuthResponse> r) {
  return r.record("ProxyAppleAuthResponse", proxy_auth_fields(r));
}

// The result of both sign-in commands; its `apiKey` is the only key any command answers.
struct AccountSession {
  std::string session_token;
  std::string email;
  std::optional<std::string> key_prefix;
  std::optional<std::string> api_key;
  std::string plan;
  std::string credit_usd;
  std::string subscription_status;
  bool is_new_user = false;

  // "Authentication failed: {}" when the service refused.
  static std::expected<AccountSession, std::string> from_proxy_response(const ProxyAuthFields& response);
};

inline auto describe(records::For<AccountSession> r) {
  return r.record("AccountSession", r.required("sessionToken", &AccountSession::session_token),
                  r.required("email", &AccountSession::email), r.required("keyPrefix", &AccountSession::key_prefix),
                  r.required("apiKey", &AccountSession::api_key), r.required("plan", &AccountSession::plan),
                  r.required("creditUsd", &AccountSession::credit_usd),
                  r.required("subscriptionStatus", &AccountSession::subscription_status),
                  r.required("isNewUser", &AccountSession::is_new_user));
}

// A number in fixed notation with two decimals (ties to even on the exact value), a text
// unchanged, anything else "0.00".
std::string format_credit(const std::optional<nlohmann::json>& credit);

}  // namespace kestrune::commands::auth

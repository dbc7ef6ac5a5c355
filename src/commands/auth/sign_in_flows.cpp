#include "commands/auth/sign_in_flows.h"

#include "base/http_reason.h"
#include "commands/auth/pkce.h"
#include "commands/auth/url_codec.h"
#include "net/http_client.h"
#include "shell/plugins/launcher.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::auth {
namespace {

// The texts one outgoing request reports with: no answer head, or a body that cannot be read
// or decoded.
struct RequestTexts {
  std::string_view request_failed;
  std::string_view parse_failed;
};

// POSTs `body` and decodes the answer as T whatever its status.
template <class T>
std::expected<T, std::string> post_for(const net::HttpClient& http, std::string url, std::string content_type,
                                       std::string body, std::chrono::milliseconds timeout,
                                       const RequestTexts& texts) {
  net::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", std::move(content_type)}};
  request.body = std::move(body);
  request.timeout = timeout;
  auto response = http.open(std::move(request));
  if (!response) return std::unexpected(std::string(texts.request_failed) + response.error().message);
  auto text = response->read_all();
  if (!text) return std::unexpected(std::string(texts.parse_failed) + text.error().message);
  auto decoded = records::from_text<T>(*text);
  if (!decoded) {
    return std::unexpected(std::string(texts.parse_failed) + base::not_understood_text(response->status(), *text));
  }
  return std::move(*decoded);
}

// The browser's return, awaited on the blocking pool.
template <class Wait>
std::expected<std::string, std::string> await_callback(Wait wait) {
  try {
    return runtime::spawn_blocking_with_result(std::move(wait)).get();
  } catch (const std::exception& fault) {
    return std::unexpected(std::string("Task join error: ") + fault.what());
  }
}

// `Answer` is the service's answer record of `path`.
template <class Answer>
std::expected<AccountSession, std::string> present_id_token(const SignInServices& services,
                                                            const net::HttpClient& http, std::string_view path,
                                                            const std::string& id_token) {
  const std::string body = nlohmann::json{{"id_token", id_token}}.dump();
  auto answer = post_for<Answer>(http, services.settings.sign_in_base() + std::string(path), "application/json", body,
                                 services.request_timeout,
                                 {"Proxy auth request failed: ", "Proxy auth parse failed: "});
  if (!answer) return std::unexpected(answer.error());
  return AccountSession::from_proxy_response(*answer);
}

// A client with no overall time-out and no default headers; each request sets its own.
net::HttpClient plain_client() {
  net::ClientOptions options;
  options.timeout = std::chrono::milliseconds(0);
  return net::HttpClient(options);
}

}  // namespace

std::expected<void, std::string> open_with_desktop(const std::string& url) {
  // The shell's launcher starts the handler and reaps it in the background: a browser that
  // keeps the handler running never holds the sign-in.
  return shell::plugins::system_launcher()->start({"xdg-open", url});
}

SignInServices default_sign_in_services() {
  SignInServices services;
  services.settings = SignInSettings::from_environment();
  services.open_url = open_with_desktop;
  return services;
}

std::expected<AccountSession, std::string> google_auth_start(const SignInServices& services) {
  const SignInSettings& settings = services.settings;
  const PkcePair pkce = make_pkce_pair();
  auto listener = LoopbackListener::bind();
  if (!listener) return std::unexpected(listener.error());
  const std::string redirect_uri = listener->redirect_uri();
  const std::string state = make_state();

  const std::string address = settings.google_authorize_url + "?client_id=" + percent_encode(settings.google_client_id) +
                              "&redirect_uri=" + percent_encode(redirect_uri) +
                              "&response_type=code&scope=" + percent_encode("email profile openid") +
                              "&code_challenge=" + percent_encode(pkce.challenge) +
                              "&code_challenge_method=S256&state=" + percent_encode(state) +
                              "&access_type=offline&prompt=consent";
  if (auto opened = services.open_url(address); !opened) {
    return std::unexpected("Failed to open browser: " + opened.error());  // the listener closes here
  }

  CallbackLimits limits = services.limits;
  limits.icon_url = settings.icon_url();
  auto code = await_callback([listener = std::move(*listener), state, limits]() mutable {
    return wait_for_google_callback(std::move(listener), state, limits);
  });
  if (!code) return std::unexpected(code.error());

  const net::HttpClient http = plain_client();
  const std::string form = "client_id=" + percent_encode(settings.google_client_id) +
                           "&client_secret=" + percent_encode(settings.google_client_secret) +
                           "&code=" + percent_encode(*code) + "&code_verifier=" + percent_encode(pkce.verifier) +
                           "&grant_type=authorization_code&redirect_uri=" + percent_encode(redirect_uri);
  auto token = post_for<GoogleTokenResponse>(http, settings.google_token_url, "application/x-www-form-urlencoded",
                                             form, services.request_timeout,
                                             {"Token exchange request failed: ", "Token exchange parse failed: "});
  if (!token) return std::unexpected(token.error());
  if (token->error) {
    return std::unexpected("Google token exchange failed: " + *token->error + " \u2014 " +
                           token->error_description.value_or(""));
  }
  if (!token->id_token) return std::unexpected(std::string("No id_token in Google response"));
  return present_id_token<ProxyGoogleAuthResponse>(services, http, "/auth/google", *token->id_token);
}

std::expected<AccountSession, std::string> apple_auth_start(const SignInServices& services) {
  const SignInSettings& settings = services.settings;
  auto listener = LoopbackListener::bind();
  if (!listener) return std::unexpected(listener.error());
  const std::string redirect_uri = listener->redirect_uri();
  const std::string state = make_state();
  const std::string nonce = make_state();

  const std::string address = settings.apple_authorize_url + "?client_id=" + percent_encode(settings.apple_services_id) +
                              "&redirect_uri=" + percent_encode(redirect_uri) +
                              "&response_type=code%20id_token&response_mode=form_post&scope=name%20email&state=" +
                              percent_encode(state) + "&nonce=" + percent_encode(nonce);
  if (auto opened = services.open_url(address); !opened) {
    return std::unexpected("Failed to open browser: " + opened.error());
  }

  CallbackLimits limits = services.limits;
  limits.icon_url = settings.icon_url();
  auto id_token = await_callback([listener = std::move(*listener), state, nonce, limits]() mutable {
    return apple_auth_callback_page(std::move(listener), state, nonce, limits);
  });
  if (!id_token) return std::unexpected(id_token.error());
  return present_id_token<ProxyAppleAuthResponse>(services, plain_client(), "/auth/apple", *id_token);
}

}  // namespace kestrune::commands::auth

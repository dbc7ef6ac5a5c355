#pragma once
// Reading the browser's request on the sign-in callback: when a request has fully arrived, the
// code and state of a GET redirect, and the fields of a form post.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::commands::auth {

// True once the head (up to the first empty line) has arrived and, when it names a
// Content-Length, that many body bytes after it.
bool request_complete(std::string_view received);

struct CallbackQuery {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;  // set by the identity provider when the user refused
};

// The query values of a GET request line: the first "code", "state" and "error" pairs of the
// query, each percent-decoded. Nothing when the request is not a GET with a query.
CallbackQuery parse_callback_code(std::string_view request);

// The decoded value of the first pair named `field` in the body of a form post (the text
// between the first empty line and the next one); nothing when there is no body or no pair.
std::optional<std::string> parse_apple_form_post(std::string_view request, std::string_view field);

}  // namespace kestrune::commands::auth

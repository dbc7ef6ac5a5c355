#pragma once
// The answers the sign-in callback writes to the browser: whole HTTP responses with no length
// header, ended by closing the connection.

#include <string>
#include <string_view>

namespace kestrune::commands::auth {

// "200 OK" with the card page: the application's icon at `icon_url` and `heading`.
std::string success_answer(std::string_view icon_url, std::string_view heading);

inline constexpr std::string_view kGoogleSuccessHeading = "Signed in successfully!";
inline constexpr std::string_view kAppleSuccessHeading = "Signed in with Apple!";

inline constexpr std::string_view kGoogleFailureAnswer =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n\r\n"
    "<html><body><h1>Authentication failed</h1><p>Missing authorization code.</p></body></html>";
inline constexpr std::string_view kAppleFailureAnswer =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n\r\n"
    "<html><body><h1>Authentication failed</h1><p>Missing ID token from Apple.</p></body></html>";
inline constexpr std::string_view kNoContentAnswer = "HTTP/1.1 204 No Content\r\n\r\n";

}  // namespace kestrune::commands::auth

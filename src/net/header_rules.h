#pragma once
// What may stand in a request line or header. Checked before anything is sent, so a key with a
// line feed in it can never split a header or smuggle another one.

#include <string_view>

namespace kestrune::net {

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

// An RFC 9110 token: the form of a method or a header name.
bool is_token(std::string_view text);

// Horizontal tab and bytes 32 to 255 except 127: what a header value may hold.
bool is_header_value(std::string_view text);

}  // namespace kestrune::net

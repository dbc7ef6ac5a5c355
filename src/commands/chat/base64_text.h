#pragma once
// Standard base64 (A-Z a-z 0-9 + /) with "=" padding: encoding always pads, decoding wants the
// canonical form and says where it is not.

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::commands::chat {

std::string base64_encode(std::string_view bytes);
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace kestrune::commands::chat

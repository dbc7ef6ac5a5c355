#pragma once
// Finding a template's exchange document inside a PDF's bytes (or any file's): either the plain
// JSON object that begins exactly with {"format":"TX-TPL-V1", or the "TX-TPL:" marker followed
// by the document's base64. One pass over the bytes for each form.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::commands::user_templates {

inline constexpr std::string_view kNoTemplateInPdf = "No template data found in PDF. Expected TX-TPL-V1 format.";

// The document's text as found: the plain object byte for byte (invalid UTF-8 replaced), or the
// token's decoded text. Fails with the texts of the two forms' decoding or kNoTemplateInPdf.
std::expected<std::string, std::string> find_template_payload(std::string_view bytes);

// Standard base64 read leniently: line feeds, carriage returns and spaces are skipped, the first
// "=" ends it, leftover bits are dropped; nothing for any other character.
std::optional<std::string> decode_token_base64(std::string_view token);

}  // namespace kestrune::commands::user_templates

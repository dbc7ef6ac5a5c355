#pragma once
// Runs what user extensions declare: one call of an extension's agent tool (an HTTPS request
// built from templates, or a delegation to another tool) and one widget data source.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/extensions/manifest.h"

namespace kestrune::commands::extensions {

inline constexpr std::size_t kToolReplyLimit = 4000;
inline constexpr std::size_t kWidgetBodyLimit = 1'048'576;

// A further trust anchor for the requests of tools and widgets (tests serve a self-signed
// certificate); none by default.
void set_extension_ca_file(std::optional<std::string> pem_file);

// The template with every "{{key}}" of an argument filled: a string by its text, anything else
// by its compact JSON text. `escape_json_strings` writes strings JSON-escaped (for bodies).
std::string fill_template(std::string_view text, const nlohmann::json& arguments, bool escape_json_strings);
// The address filled with percent-encoded values; a value in the scheme or host must be one host
// label (letters, digits, "-"), else "HTTP error: invalid host".
std::expected<std::string, std::string> fill_url_template(std::string_view url, const nlohmann::json& arguments);

// The text for the model, or the failure text (the executor adds "Extension tool error: ").
std::expected<std::string, std::string> execute_extension_tool(const std::string& name,
                                                               const nlohmann::json& arguments);

std::expected<nlohmann::json, std::string> execute_widget_source(const WidgetDataSource& source);

}  // namespace kestrune::commands::extensions

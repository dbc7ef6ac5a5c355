#pragma once
// Small builders the tool-set files share, so each definition reads as its name, text, parameters
// and required list.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrune::commands::agent::catalogue::detail {

using Json = nlohmann::json;
using Names = std::initializer_list<std::string_view>;
// One parameter of a schema. The schema is mutable so that it can be moved out of the braced list
// the definitions are written as, rather than copied whole.
struct Property {
  Property(std::string_view name, Json schema) : name(name), schema(std::move(schema)) {}
  std::string_view name;
  mutable Json schema;
};
using Properties = std::initializer_list<Property>;

// A function tool's "required": the names in the given order, or no member at all.
struct Required {
  Required(Names names) : names(names) {}
  Names names;
};
struct NoRequired {};
inline constexpr NoRequired kNoRequired{};

Json server_tool(std::string_view type);
Json param(std::string_view type, std::string_view description);
Json param(std::string_view type, std::string_view description, Names allowed);
Json bare(std::string_view type);
Json bare_enum(std::string_view type, Names allowed);
Json array(std::string_view description, Json items);
Json array_without_description(Json items);
Json items_of(std::string_view type);
Json object_schema(Properties properties, Names required);
Json function_tool(std::string_view name, std::string_view description, Properties properties, Required required);
Json function_tool(std::string_view name, std::string_view description, Properties properties, NoRequired);

}  // namespace kestrune::commands::agent::catalogue::detail

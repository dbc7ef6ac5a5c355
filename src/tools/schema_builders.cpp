/*
 * Builds the JSON that describes tools and their argument schemas. The array, enum and object
 * builders add their own keys to a small typed object, and function_tool wraps a property list in
 * the outer tool object. Nothing here checks the type names, or that a required name is also among
 * the properties.
 */
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue::detail {
namespace {

Json text_array(Names names) {
  Json out = Json::array();
  for (auto name : names) out.push_back(name);
  return out;
}

// Moves each schema out of the list, which the mutable member allows although the list's elements
// are const. A list can therefore be used only once: a second pass would find the schemas emptied.
// Of two properties with the same name the later one wins.
Json properties_object(Properties properties) {
  // An explicit object keeps an empty list as {}; a default Json would encode as null.
  Json out = Json::object();
  for (const auto& property : properties) out[std::string(property.name)] = std::move(property.schema);
  return out;
}

Json function_tool_without_required(std::string_view name, std::string_view description, Properties properties) {
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = properties_object(properties);
  Json tool = Json::object();
  tool["type"] = "function";
  tool["name"] = name;
  tool["description"] = description;
  tool["parameters"] = std::move(parameters);
  return tool;
}

}  // namespace

Json server_tool(std::string_view type) {
  Json tool = Json::object();
  tool["type"] = type;
  return tool;
}

Json param(std::string_view type, std::string_view description) {
  Json schema = Json::object();
  schema["type"] = type;
  schema["description"] = description;
  return schema;
}

Json param(std::string_view type, std::string_view description, Names allowed) {
  Json schema = param(type, description);
  schema["enum"] = text_array(allowed);
  return schema;
}

// Shares its shape with the server tools, so a key added in server_tool would also appear in the
// schemas built on this.
Json bare(std::string_view type) { return server_tool(type); }

Json bare_enum(std::string_view type, Names allowed) {
  Json schema = bare(type);
  schema["enum"] = text_array(allowed);
  return schema;
}

Json array(std::string_view description, Json items) {
  Json schema = param("array", description);
  schema["items"] = std::move(items);
  return schema;
}

Json array_without_description(Json items) {
  Json schema = bare("array");
  schema["items"] = std::move(items);
  return schema;
}

Json items_of(std::string_view type) { return bare(type); }

Json object_schema(Properties properties, Names required) {
  Json schema = bare("object");
  schema["properties"] = properties_object(properties);
  schema["required"] = text_array(required);
  return schema;
}

Json function_tool(std::string_view name, std::string_view description, Properties properties, Required required) {
  Json tool = function_tool_without_required(name, description, properties);
  // An empty list still writes "required": [], unlike the NoRequired overload.
  tool["parameters"]["required"] = text_array(required.names);
  return tool;
}

Json function_tool(std::string_view name, std::string_view description, Properties properties, NoRequired) {
  return function_tool_without_required(name, description, properties);
}

}  // namespace kestrune::commands::agent::catalogue::detail

// The services' request rules as a table: bodies each service takes (its own documentation's
// examples among them) and bodies it refuses, each refusal with the status and error body the
// service sends.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/service_rules.h"
#include "model_catalogue/catalogue.h"

namespace kestrune::fakes {
namespace {

using nlohmann::json;

struct Case {
  const char* what;
  const char* path;
  json body;  // a string is sent as it is, anything else as JSON
  int status = 0;  // 0: taken
  json error = nullptr;  // the whole error body; a string for a plain-text one
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

ReceivedRequest post(const char* path, const json& body) {
  ReceivedRequest request;
  request.method = "POST";
  request.path = path;
  request.target = path;
  request.body = body.is_string() ? body.get<std::string>() : body.dump();
  return request;
}

json openai_error(std::string message, json param, json code) {
  return {{"error", {{"message", std::move(message)}, {"type", "invalid_request_error"}, {"param", param}, {"code", code}}}};
}
json google_error(std::string message) {
  return {{"error", {{"code", 400}, {"message", std::move(message)}, {"status", "INVALID_ARGUMENT"}}}};
}
json anthropic_error(std::string message) {
  return {{"type", "error"}, {"error", {{"type", "invalid_request_error"}, {"message", std::move(message)}}}};
}

// Models of each family by names the catalogue does not hold (a snapshot a user may type), so the
// refusal of a model its service has retired never stands in front of the rule a case shows, on
// whatever day it runs.
const std::string kGpt5 = "gpt-5.2-snapshot";
const std::string kGpt4 = "gpt-4.1-snapshot";
const std::string kGemini2 = "gemini-2.5-pro-snapshot";
const std::string kGemini3 = "gemini-3.8-flash-snapshot";
const std::string kClaude4 = "claude-sonnet-4-6-snapshot";
const std::string kGrok = "grok-4.3-snapshot";

// OpenAI's function-calling guide's own tool, strict as the guide writes it.
const json kWeather = {{"type", "function"},
                       {"name", "get_weather"},
                       {"description", "Get current temperature for a given location."},
                       {"parameters",
                        {{"type", "object"},
                         {"properties", {{"location", {{"type", "string"}, {"description", "City and country e.g. Bogotá, Colombia"}}}}},
                         {"required", {"location"}},
                         {"additionalProperties", false}}},
                       {"strict", true}};

json responses(json tools) { return {{"model", kGpt5}, {"input", "hi"}, {"tools", std::move(tools)}}; }
json responses_tool(std::string name, json parameters, json strict = nullptr) {
  json tool = {{"type", "function"}, {"name", std::move(name)}, {"parameters", std::move(parameters)}};
  if (!strict.is_null()) tool["strict"] = strict;
  return tool;
}
json chat(json function) {
  return {{"model", kGpt4}, {"messages", json::array()}, {"tools", {{{"type", "function"}, {"function", function}}}}};
}
json with_model(json body, std::string model) {
  body["model"] = std::move(model);
  return body;
}
json with_effort(json body, std::string effort) {
  body["reasoning_effort"] = std::move(effort);
  return body;
}

// The catalogue's command tool as it goes out without its array's items.
const json kCommandArgs = {{"type", "object"},
                           {"properties", {{"command", {{"type", "string"}}}, {"args", {{"type", "array"}}}}},
                           {"required", {"command"}}};
const json kPath = {{"type", "object"}, {"properties", {{"path", {{"type", "string"}}}}}};

// The roots MCP servers send that some services refuse: a zod union as zod-to-json-schema writes
// it (no type at the root), a typed root beside a union, a root allOf, and a root rule.
const json kById = {{"type", "object"}, {"properties", {{"id", {{"type", "string"}}}}}, {"required", {"id"}}};
const json kByPath = {{"type", "object"}, {"properties", {{"full_path", {{"type", "string"}}}}}, {"required", {"full_path"}}};
const json kZodUnion = {{"$schema", "http://json-schema.org/draft-07/schema#"}, {"anyOf", {kById, kByPath}}};
const json kTypedUnion = {{"type", "object"}, {"oneOf", {kById, kByPath}}};
const json kRootAllOf = {{"type", "object"}, {"allOf", {kById, kByPath}}};
const json kRootNot = {{"type", "object"},
                       {"properties", {{"id", {{"type", "string"}}}, {"full_path", {{"type", "string"}}}}},
                       {"not", {{"required", {"id", "full_path"}}}}};
const json kNestedUnion = {{"type", "object"}, {"oneOf", {{{"oneOf", {kById, kByPath}}}, kPath}}};

// `count` functions, each its own name, as Responses and Chat Completions write them.
json responses_functions(std::size_t count) {
  json tools = json::array();
  for (std::size_t i = 0; i < count; ++i) tools.push_back(responses_tool("f" + std::to_string(i), kPath));
  return tools;
}
json chat_functions(std::size_t count) {
  json body = chat({{"name", "f0"}, {"parameters", kPath}});
  for (std::size_t i = 1; i < count; ++i) {
    body["tools"].push_back({{"type", "function"}, {"function", {{"name", "f" + std::to_string(i)}, {"parameters", kPath}}}});
  }
  return body;
}
json too_many(std::size_t count) {
  return openai_error("Invalid 'tools': array too long. Expected an array with maximum length 128, but got an array with "
                      "length " + std::to_string(count) + " instead.",
                      "tools", "array_above_max_length");
}

const Case kOpenAi[] = {
    {"responses: the guide's strict tool", "/v1/responses", responses({kWeather})},
    {"responses: no tools at all", "/v1/responses", json{{"model", kGpt5}, {"input", "hi"}}},
    {"responses: built-in tools are not read as functions", "/v1/responses",
     responses({{{"type", "web_search"}}, {{"type", "mcp"}, {"server_label", "x"}, {"server_url", "https://x"}}})},
    {"responses: optional fields and no additionalProperties without strict", "/v1/responses",
     responses({responses_tool("read_file", {{"type", "object"},
                                             {"properties", {{"path", {{"type", "string"}, {"default", "a"}}},
                                                             {"limit", {{"type", "integer"}}}}}})})},
    {"responses: a function of no parameters", "/v1/responses",
     responses({{{"type", "function"}, {"name", "now"}, {"description", "the time"}}})},
    {"responses: 128 functions", "/v1/responses", responses(responses_functions(128))},
    {"responses: 158 functions", "/v1/responses", responses(responses_functions(158)), 400, too_many(158)},
    {"chat: 128 functions", "/v1/chat/completions", chat_functions(128)},
    {"chat: 129 functions", "/v1/chat/completions", chat_functions(129), 400, too_many(129)},
    {"responses: an array without items", "/v1/responses", responses({kWeather, responses_tool("execute_command", kCommandArgs)}), 400,
     openai_error("Invalid schema for function 'execute_command': In context=('properties', 'args'), array schema missing items.",
                  "tools[1].parameters", "invalid_function_parameters")},
    {"responses: an array of arrays without items", "/v1/responses",
     responses({responses_tool("render_visualization",
                               {{"type", "object"},
                                {"properties", {{"data", {{"type", "array"}, {"items", {{"type", "array"}}}}}}}})}),
     400,
     openai_error("Invalid schema for function 'render_visualization': In context=('properties', 'data', 'items'), "
                  "array schema missing items.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: an array named in a list of types", "/v1/responses",
     responses({responses_tool("f", {{"type", "object"}, {"properties", {{"files", {{"type", {"null", "array"}}}}}}})}),
     400,
     openai_error("Invalid schema for function 'f': In context=('properties', 'files', 'type', '1'), array schema missing items.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: an array inside anyOf", "/v1/responses",
     responses({responses_tool("f", {{"type", "object"},
                                     {"properties", {{"v", {{"anyOf", {{{"type", "string"}}, {{"type", "array"}}}}}}}}})}),
     400,
     openai_error("Invalid schema for function 'f': In context=('properties', 'v', 'anyOf', '1'), array schema missing items.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: a root object without properties", "/v1/responses",
     responses({responses_tool("list_allowed", {{"type", "object"}})}), 400,
     openai_error("Invalid schema for function 'list_allowed': In context=(), object schema missing properties.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: a root that is no object schema", "/v1/responses", responses({responses_tool("f", {{"properties", json::object()}})}),
     400,
     openai_error("Invalid schema for function 'f': schema must be a JSON Schema of 'type: \"object\"', got 'type: \"None\"'.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: draft-07's tuple, items as a list", "/v1/responses",
     responses({responses_tool("f", {{"type", "object"},
                                     {"properties", {{"p", {{"type", "array"}, {"items", {{{"type", "number"}}}}}}}}})}),
     400,
     openai_error("Invalid schema for function 'f': [{'type': 'number'}] is not of type 'object', 'boolean'.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: parameters that are no schema", "/v1/responses", responses({responses_tool("f", json::array())}), 400,
     openai_error("Invalid schema for function 'f': [] is not of type 'object', 'boolean'.", "tools[0].parameters",
                  "invalid_function_parameters")},
    {"responses: required that is no list", "/v1/responses",
     responses({responses_tool("f", {{"type", "object"}, {"properties", json::object()}, {"required", nullptr}})}), 400,
     openai_error("Invalid schema for function 'f': None is not of type 'array'.", "tools[0].parameters",
                  "invalid_function_parameters")},
    {"responses: a name with a blank", "/v1/responses", responses({responses_tool("lmcp_my memory_read", kPath)}), 400,
     openai_error("Invalid 'tools[0].name': string does not match pattern. Expected a string that matches the pattern "
                  "'^[a-zA-Z0-9_-]+$'.",
                  "tools[0].name", "invalid_value")},
    {"responses: a name of 65 characters", "/v1/responses", responses({responses_tool(std::string(65, 'a'), kPath)}), 400,
     openai_error("Invalid 'tools[0].name': string too long. Expected a string with maximum length 64, but got a string with "
                  "length 65 instead.",
                  "tools[0].name", "string_above_max_length")},
    {"responses: a name is read before any schema", "/v1/responses",
     responses({responses_tool("execute_command", kCommandArgs), responses_tool("@scope/pkg", kPath)}), 400,
     openai_error("Invalid 'tools[1].name': string does not match pattern. Expected a string that matches the pattern "
                  "'^[a-zA-Z0-9_-]+$'.",
                  "tools[1].name", "invalid_value")},
    {"responses: a function without a name", "/v1/responses", responses({{{"type", "function"}, {"parameters", kPath}}}), 400,
     openai_error("Missing required parameter: 'tools[0].name'.", "tools[0].name", "missing_required_parameter")},
    {"responses strict: an object left open", "/v1/responses",
     responses({responses_tool("f", {{"type", "object"}, {"properties", {{"a", {{"type", "string"}}}}}, {"required", {"a"}}}, true)}),
     400,
     openai_error("Invalid schema for function 'f': In context=(), 'additionalProperties' is required to be supplied and to be false.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses strict: an optional property", "/v1/responses",
     responses({responses_tool("f",
                               {{"type", "object"},
                                {"properties", {{"a", {{"type", "string"}}}, {"b", {{"type", "string"}}}}},
                                {"required", {"a"}},
                                {"additionalProperties", false}},
                               true)}),
     400,
     openai_error("Invalid schema for function 'f': In context=(), 'required' is required to be supplied and to be an array "
                  "including every key in properties. Missing 'b'.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses strict: a nested object left open", "/v1/responses",
     responses({responses_tool("f",
                               {{"type", "object"},
                                {"properties", {{"opts", {{"type", "object"}, {"properties", {{"x", {{"type", "string"}}}}}, {"required", {"x"}}}}}},
                                {"required", {"opts"}},
                                {"additionalProperties", false}},
                               true)}),
     400,
     openai_error("Invalid schema for function 'f': In context=('properties', 'opts'), 'additionalProperties' is required to "
                  "be supplied and to be false.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses strict: a keyword strict mode does not support", "/v1/responses",
     responses({responses_tool("f",
                               {{"type", "object"},
                                {"properties", {{"a", {{"type", "string"}, {"default", "x"}}}}},
                                {"required", {"a"}},
                                {"additionalProperties", false}},
                               true)}),
     400,
     openai_error("Invalid schema for function 'f': In context=('properties', 'a'), 'default' is not permitted.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: a body that is no JSON", "/v1/responses", "{\"model\": ", 400,
     openai_error("We could not parse the JSON body of your request. (HINT: This likely means you aren't using your HTTP "
                  "library correctly. The OpenAI API expects a JSON payload, but what was sent was not valid JSON. If you "
                  "have trouble figuring out how to fix this, please contact us through our help center at help.openai.com.)",
                  nullptr, nullptr)},
    {"chat completions: the guide's tool in its nested form", "/v1/chat/completions",
     chat({{"name", "get_weather"}, {"parameters", kWeather["parameters"]}, {"strict", true}})},
    {"chat completions: an array without items", "/v1/chat/completions",
     chat({{"name", "execute_command"}, {"parameters", kCommandArgs}}), 400,
     openai_error("Invalid schema for function 'execute_command': In context=('properties', 'args'), array schema missing items.",
                  "tools[0].function.parameters", "invalid_function_parameters")},
    {"chat completions: a description over 1024 characters", "/v1/chat/completions",
     chat({{"name", "f"}, {"description", std::string(1025, 'd')}, {"parameters", kPath}}), 400,
     openai_error("Invalid 'tools[0].function.description': string too long. Expected a string with maximum length 1024, but "
                  "got a string with length 1025 instead.",
                  "tools[0].function.description", "string_above_max_length")},
    {"chat completions: a name with a dot", "/v1/chat/completions", chat({{"name", "fs.read"}, {"parameters", kPath}}), 400,
     openai_error("Invalid 'tools[0].function.name': string does not match pattern. Expected a string that matches the "
                  "pattern '^[a-zA-Z0-9_-]+$'.",
                  "tools[0].function.name", "invalid_value")},
    {"chat completions: another service's model on the same path", "/res/v1/chat/completions",
     json{{"model", "brave"}, {"tools", "not even a list"}}},
    {"responses: a union at the top without a type", "/v1/responses", responses({responses_tool("get_resource", kZodUnion)}),
     400,
     openai_error("Invalid schema for function 'get_resource': schema must be a JSON Schema of 'type: \"object\"', got "
                  "'type: \"None\"'.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: a typed root beside a union", "/v1/responses", responses({responses_tool("get_resource", kTypedUnion)}), 400,
     openai_error("Invalid schema for function 'get_resource': schema must have type 'object' and not have "
                  "'oneOf'/'anyOf'/'allOf'/'enum'/'const'/'not' at the top level.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"responses: a root allOf", "/v1/responses", responses({responses_tool("f", kRootAllOf)}), 400,
     openai_error("Invalid schema for function 'f': schema must have type 'object' and not have "
                  "'oneOf'/'anyOf'/'allOf'/'enum'/'const'/'not' at the top level.",
                  "tools[0].parameters", "invalid_function_parameters")},
    {"chat completions: a root rule", "/v1/chat/completions", chat({{"name", "f"}, {"parameters", kRootNot}}), 400,
     openai_error("Invalid schema for function 'f': schema must have type 'object' and not have "
                  "'oneOf'/'anyOf'/'allOf'/'enum'/'const'/'not' at the top level.",
                  "tools[0].function.parameters", "invalid_function_parameters")},
    {"chat completions: a reasoning model takes its limit under the newer name", "/v1/chat/completions",
     json{{"model", kGpt5}, {"messages", json::array()}, {"max_completion_tokens", 10}, {"temperature", 0.2}}},
    {"chat completions: a reasoning model refuses max_tokens", "/v1/chat/completions",
     json{{"model", kGpt5}, {"messages", json::array()}, {"max_tokens", 10}}, 400,
     openai_error("Unsupported parameter: 'max_tokens' is not supported with this model. Use 'max_completion_tokens' "
                  "instead.",
                  "max_tokens", "unsupported_parameter")},
    {"chat completions: GPT-6 takes no temperature but the default", "/v1/chat/completions",
     json{{"model", "gpt-6-luna-snapshot"}, {"messages", json::array()}, {"max_completion_tokens", 10}, {"temperature", 0.2}},
     400,
     openai_error("Unsupported value: 'temperature' does not support 0.2 with this model. Only the default (1) value is "
                  "supported.",
                  "temperature", "unsupported_value")},
    {"chat completions: GPT-6 at the default temperature", "/v1/chat/completions",
     json{{"model", "gpt-6-luna-snapshot"}, {"messages", json::array()}, {"temperature", 1}}},
    {"chat completions: a GPT-4 model takes both", "/v1/chat/completions",
     json{{"model", kGpt4}, {"messages", json::array()}, {"max_tokens", 10}, {"temperature", 0.2}}},
    {"chat completions: GPT-6 refuses function tools at its default effort", "/v1/chat/completions",
     with_model(chat({{"name", "f"}, {"parameters", kPath}}), "gpt-6.2-sol-snapshot"), 400,
     openai_error("Function tools with reasoning_effort are not supported for gpt-6.2-sol-snapshot in "
                  "/v1/chat/completions. To use function tools, use /v1/responses or set reasoning_effort to 'none'.",
                  "reasoning_effort", nullptr)},
    {"chat completions: and beside an effort other than none", "/v1/chat/completions",
     with_effort(with_model(chat({{"name", "f"}, {"parameters", kPath}}), "gpt-6-luna-snapshot"), "low"), 400,
     openai_error("Function tools with reasoning_effort are not supported for gpt-6-luna-snapshot in "
                  "/v1/chat/completions. To use function tools, use /v1/responses or set reasoning_effort to 'none'.",
                  "reasoning_effort", nullptr)},
    {"chat completions: GPT-6 takes function tools with its reasoning off", "/v1/chat/completions",
     with_effort(with_model(chat({{"name", "f"}, {"parameters", kPath}}), "gpt-6-luna-snapshot"), "none")},
    {"chat completions: GPT-6 without tools", "/v1/chat/completions",
     json{{"model", "gpt-6.2-sol-snapshot"}, {"messages", json::array()}, {"max_completion_tokens", 10}}},
    {"chat completions: GPT-5.4 takes function tools at its default effort", "/v1/chat/completions",
     with_model(chat({{"name", "f"}, {"parameters", kPath}}), "gpt-5.4-snapshot")},
    {"chat completions: GPT-5.4 refuses them beside an effort", "/v1/chat/completions",
     with_effort(with_model(chat({{"name", "f"}, {"parameters", kPath}}), "gpt-5.4-mini-snapshot"), "medium"), 400,
     openai_error("Function tools with reasoning_effort are not supported for gpt-5.4-mini-snapshot in "
                  "/v1/chat/completions. To use function tools, use /v1/responses or set reasoning_effort to 'none'.",
                  "reasoning_effort", nullptr)},
    {"chat completions: GPT-5.2 takes them beside an effort", "/v1/chat/completions",
     with_effort(with_model(chat({{"name", "f"}, {"parameters", kPath}}), kGpt5), "medium")},
    {"responses: GPT-6 takes function tools at its default effort", "/v1/responses",
     with_model(responses({responses_tool("f", kPath)}), "gpt-6.2-sol-snapshot")},
};

json gemini(json tools) {
  return {{"contents", {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}}}}, {"tools", std::move(tools)}};
}
json declarations(json list) { return {{"functionDeclarations", std::move(list)}}; }
json declaration(std::string name, json parameters) {
  return {{"name", std::move(name)}, {"description", "d"}, {"parameters", std::move(parameters)}};
}

// The Gemini function-calling guide's own declaration.
const json kMeeting = {
    {"name", "schedule_meeting"},
    {"description", "Schedules a meeting with specified attendees at a given time and date."},
    {"parameters",
     {{"type", "object"},
      {"properties",
       {{"attendees", {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", "List of people attending the meeting."}}},
        {"date", {{"type", "string"}, {"description", "Date of the meeting (e.g., '2024-07-29')"}}},
        {"time", {{"type", "string"}, {"description", "Time of the meeting (e.g., '15:00')"}}},
        {"topic", {{"type", "string"}, {"description", "The subject or topic of the meeting."}}}}},
      {"required", {"attendees", "date", "time", "topic"}}}}};
const json kSearch = {{"google_search", json::object()}};
// What an MCP server's tools/list gives as a tool's input schema.
const json kMcpSchema = {{"$schema", "http://json-schema.org/draft-07/schema#"},
                         {"type", "object"},
                         {"properties", {{"path", {{"type", "string"}}}}},
                         {"required", {"path"}}};

const std::string k25s = "/v1beta/models/" + kGemini2 + ":streamGenerateContent";
const std::string k3s = "/v1beta/models/" + kGemini3 + ":generateContent";
const char* const k25 = k25s.c_str();
const char* const k3 = k3s.c_str();

json with(json body, const char* key, json value) {
  body[key] = std::move(value);
  return body;
}

// A JSON Schema's references as MCP servers write them: into $defs beside a description and a
// default, and a tree whose recursion has an end (its children may be left out).
const json kPerson = {{"type", "object"}, {"properties", {{"name", {{"type", "string"}}}}}, {"required", {"name"}}};
const json kReferences = {
    {"type", "object"},
    {"properties",
     {{"owner", {{"$ref", "#/$defs/Person"}, {"description", "who"}, {"default", {{"name", "me"}}}}},
      {"tree", {{"$ref", "#/$defs/Node"}}}}},
    {"$defs",
     {{"Person", kPerson},
      {"Node", {{"type", "object"},
                {"properties", {{"name", {{"type", "string"}}}, {"children", {{"type", "array"}, {"items", {{"$ref", "#/$defs/Node"}}}}}}},
                {"required", {"name"}}}}}}};
json with_property(json schema, const char* name, json property) {
  schema["properties"][name] = std::move(property);
  return schema;
}
json json_schema_declaration(json schema) {
  return gemini({declarations({{{"name", "f"}, {"parametersJsonSchema", std::move(schema)}}})});
}

// `count` declarations, each its own name.
json numbered_declarations(std::size_t count) {
  json list = json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back(declaration("f" + std::to_string(i), kPath));
  return gemini({declarations(list)});
}
const char* const kVertexGenerate = "/v1/projects/p/locations/us-central1/publishers/google/models/gemini-2.5-pro-snapshot:generateContent";

const Case kGemini[] = {
    {"generate: the guide's declaration", k25, gemini({declarations({kMeeting})})},
    {"vertex: 128 declarations", kVertexGenerate, numbered_declarations(128)},
    {"vertex: 129 declarations", kVertexGenerate, numbered_declarations(129), 400,
     google_error("The GenerateContentRequest proto is invalid:\n  * tools[0].function_declarations: [FIELD_INVALID] At "
                  "most 128 function declarations can be specified.")},
    {"generate: the Gemini API publishes no such limit", k25, numbered_declarations(129)},
    {"generate: the search alone", k25, gemini({kSearch})},
    {"generate: names with dots, colons and dashes", k25, gemini({declarations({declaration("_fs.read:v-2", kPath)})})},
    {"generate: a JSON Schema in its own field, as sent", k25,
     gemini({declarations({{{"name", "read"}, {"parametersJsonSchema", kMcpSchema}}})})},
    {"generate: a JSON Schema's references, to $defs and through an optional property", k25,
     json_schema_declaration(kReferences)},
    {"generate: a reference with a title beside it", k25,
     json_schema_declaration(with_property(kReferences, "reviewer", {{"$ref", "#/$defs/Person"}, {"title", "Reviewer"}})), 400,
     google_error("$ref 'Person' was set alongside unsupported fields. If a schema node has $ref set, then only description "
                  "and default can be set alongside it")},
    {"generate: a reference to nothing", k25,
     json_schema_declaration(with_property(kReferences, "x", {{"anyOf", {{{"type", "null"}}, {{"$ref", "#/$defs/Gone"}}}}})),
     400, google_error("reference to undefined schema at properties.x.anyOf.1")},
    {"generate: recursion through a required property, nullable or not", k25,
     json_schema_declaration(json::parse(R"({"type": "object", "properties": {"chain": {"$ref": "#/$defs/Chain"}},
       "$defs": {"Chain": {"type": "object", "required": ["next"],
         "properties": {"next": {"anyOf": [{"$ref": "#/$defs/Chain"}, {"type": "null"}]}}}}})")),
     400, google_error("Request contains an invalid argument.")},
    {"generate: a field the Schema does not have", k25, gemini({declarations({declaration("read", kMcpSchema)})}), 400,
     {{"error",
       {{"code", 400},
        {"message",
         "Invalid JSON payload received. Unknown name \"$schema\" at 'tools[0].function_declarations[0].parameters': Cannot "
         "find field."},
        {"status", "INVALID_ARGUMENT"},
        {"details",
         {{{"@type", "type.googleapis.com/google.rpc.BadRequest"},
           {"fieldViolations",
            {{{"field", "tools[0].function_declarations[0].parameters"},
              {"description",
               "Invalid JSON payload received. Unknown name \"$schema\" at 'tools[0].function_declarations[0].parameters': "
               "Cannot find field."}}}}}}}}}}},
    {"generate: an array without items", k25,
     gemini({declarations({kMeeting, declaration("execute_command", kCommandArgs)})}), 400,
     google_error("* GenerateContentRequest.tools[0].function_declarations[1].parameters.properties[args].items: missing field.\n")},
    {"generate: names the rule refuses", k25,
     gemini({declarations({declaration("lmcp_my memory_read", kPath), declaration("7up", kPath),
                           declaration(std::string(65, 'a'), kPath)})}),
     400,
     google_error(
         "* GenerateContentRequest.tools[0].function_declarations[0].name: Invalid function name. Must start with a letter or "
         "an underscore. Must be alphameric (a-z, A-Z, 0-9), underscores (_), dots (.), colons (:), or dashes (-), with a "
         "maximum length of 64.\n"
         "* GenerateContentRequest.tools[0].function_declarations[1].name: Invalid function name. Must start with a letter or "
         "an underscore. Must be alphameric (a-z, A-Z, 0-9), underscores (_), dots (.), colons (:), or dashes (-), with a "
         "maximum length of 64.\n"
         "* GenerateContentRequest.tools[0].function_declarations[2].name: Invalid function name. Must start with a letter or "
         "an underscore. Must be alphameric (a-z, A-Z, 0-9), underscores (_), dots (.), colons (:), or dashes (-), with a "
         "maximum length of 64.\n")},
    {"generate: both forms of parameters", k25,
     gemini({declarations({{{"name", "read"}, {"parameters", kPath}, {"parametersJsonSchema", kPath}}})}), 400,
     google_error("Request contains an invalid argument.")},
    {"generate: one name twice", k25, gemini({declarations({declaration("read", kPath)}), declarations({declaration("read", kPath)})}),
     400, google_error("Duplicate function declaration found: read")},
    {"generate: the search beside declarations on 2.5", k25, gemini({kSearch, declarations({kMeeting})}), 400,
     google_error("Tool use with function calling is unsupported")},
    {"generate: the search in the declarations' own tool on 2.5", k25,
     gemini({{{"googleSearch", json::object()}, {"functionDeclarations", {kMeeting}}}}), 400,
     google_error("Tool use with function calling is unsupported")},
    {"generate: the search beside declarations on 3 without the setting", k3, gemini({kSearch, declarations({kMeeting})}), 400,
     google_error("Please enable tool_config.include_server_side_tool_invocations to use Built-in tools with Function calling.")},
    {"generate: the tool-combination page's request on 3", k3,
     with(gemini({{{"google_search", json::object()}, {"function_declarations", {kMeeting}}}}), "toolConfig",
          {{"includeServerSideToolInvocations", true}})},
    {"generate: a cache with tools beside it", k25,
     with(with(json{{"contents", json::array()}}, "cachedContent", "cachedContents/abc"), "tools", {kSearch}), 400,
     google_error("CachedContent can not be used with GenerateContent request setting system_instruction, tools or "
                  "tool_config.\n\nProposed fix: move those values to CachedContent from GenerateContent request.")},
    {"generate: a cache with a system instruction beside it", k25,
     with(with(json{{"contents", json::array()}}, "cachedContent", "cachedContents/abc"), "systemInstruction",
          {{"parts", {{{"text", "be brief"}}}}}),
     400,
     google_error("CachedContent can not be used with GenerateContent request setting system_instruction, tools or "
                  "tool_config.\n\nProposed fix: move those values to CachedContent from GenerateContent request.")},
    {"generate: a cache alone", k25, with(json{{"contents", json::array()}}, "cachedContent", "cachedContents/abc")},
    {"generate: a Gemini 3 model's call sent back without its signature", k3,
     json{{"contents",
           {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}},
            {{"role", "model"}, {"parts", {{{"functionCall", {{"name", "schedule_meeting"}, {"args", json::object()}}}}}}},
            {{"role", "user"},
             {"parts", {{{"functionResponse", {{"name", "schedule_meeting"}, {"response", {{"result", "ok"}}}}}}}}}}},
          {"tools", {declarations({kMeeting})}}},
     400,
     google_error("Function call is missing a thought_signature in functionCall parts. This is required for tools to work "
                  "correctly, and missing thought_signature may lead to degraded model performance. Additional data, "
                  "function call `default_api:schedule_meeting` , position 2. Please refer to "
                  "https://ai.google.dev/gemini-api/docs/thought-signatures for more details.")},
    {"generate: a Gemini 4 model's call sent back without its signature", "/v1beta/models/gemini-4-neon-snapshot:generateContent",
     json{{"contents",
           {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}},
            {{"role", "model"}, {"parts", {{{"functionCall", {{"name", "schedule_meeting"}, {"args", json::object()}}}}}}}}},
          {"tools", {declarations({kMeeting})}}},
     400,
     google_error("Function call is missing a thought_signature in functionCall parts. This is required for tools to work "
                  "correctly, and missing thought_signature may lead to degraded model performance. Additional data, "
                  "function call `default_api:schedule_meeting` , position 2. Please refer to "
                  "https://ai.google.dev/gemini-api/docs/thought-signatures for more details.")},
    {"generate: a Gemini 3 model's call sent back with its signature", k3,
     json{{"contents",
           {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}},
            {{"role", "model"},
             {"parts",
              {{{"functionCall", {{"name", "schedule_meeting"}, {"args", json::object()}}}, {"thoughtSignature", "c2ln"}}}}},
            {{"role", "user"},
             {"parts", {{{"functionResponse", {{"name", "schedule_meeting"}, {"response", {{"result", "ok"}}}}}}}}}}},
          {"tools", {declarations({kMeeting})}}}},
    {"generate: a 2.5 model's call sent back without a signature", k25,
     json{{"contents",
           {{{"role", "user"}, {"parts", {{{"text", "hi"}}}}},
            {{"role", "model"}, {"parts", {{{"functionCall", {{"name", "schedule_meeting"}, {"args", json::object()}}}}}}}}},
          {"tools", {declarations({kMeeting})}}}},
    {"cache: a member the CachedContent does not have", "/v1beta/cachedContents",
     json{{"model", "models/" + kGemini2}, {"generationConfig", json::object()}}, 400,
     google_error("Invalid JSON payload received. Unknown name \"generationConfig\": Cannot find field.")},
    {"cache: the search beside its declarations on 2.5", "/v1beta/cachedContents",
     json{{"model", "models/" + kGemini2}, {"tools", {kSearch, declarations({kMeeting})}}}, 400,
     google_error("Tool use with function calling is unsupported")},
    {"cache: the search beside its declarations on 3, with the setting", "/v1beta/cachedContents",
     json{{"model", "models/" + kGemini3},
          {"tools", {kSearch, declarations({kMeeting})}},
          {"toolConfig", {{"includeServerSideToolInvocations", true}}}}},
    {"cache: the guide's declaration", "/v1beta/cachedContents",
     json{{"model", "models/" + kGemini2}, {"ttl", "600s"}, {"tools", {declarations({kMeeting})}}}},
    {"cache: its declarations meet the same rules", "/v1beta/cachedContents",
     json{{"model", "models/" + kGemini2}, {"tools", {declarations({declaration("execute_command", kCommandArgs)})}}}, 400,
     google_error("* CachedContent.tools[0].function_declarations[0].parameters.properties[args].items: missing field.\n")},
};

json messages(json tools, std::string model = kClaude4) {
  return {{"model", std::move(model)}, {"max_tokens", 10}, {"messages", json::array()}, {"tools", std::move(tools)}};
}
json claude_tool(std::string name, json schema) {
  return {{"name", std::move(name)}, {"description", "d"}, {"input_schema", std::move(schema)}};
}
// Anthropic's tool-use page's own tool.
const json kClaudeWeather = {
    {"name", "get_weather"},
    {"description", "Get the current weather in a given location"},
    {"input_schema",
     {{"type", "object"},
      {"properties",
       {{"location", {{"type", "string"}, {"description", "The city and state, e.g. San Francisco, CA"}}},
        {"unit", {{"type", "string"}, {"enum", {"celsius", "fahrenheit"}}, {"description", "The unit of temperature, either 'celsius' or 'fahrenheit'"}}}}},
      {"required", {"location"}}}}};
const std::string kInvalidSchema =
    "tools.0.custom.input_schema: JSON schema is invalid. It must match JSON Schema draft 2020-12 "
    "(https://json-schema.org/draft/2020-12). Learn more about tool use at https://docs.claude.com/en/docs/tool-use.";

// A conversation whose assistant turn holds `blocks`, after the user's first message.
json conversation(json blocks) {
  return with(messages({}), "messages",
              {{{"role", "user"}, {"content", "make a deck"}}, {{"role", "assistant"}, {"content", std::move(blocks)}}});
}
const json kBashCall = {{"type", "server_tool_use"}, {"id", "srvtoolu_1"}, {"name", "bash_code_execution"},
                        {"input", {{"command", "ls"}}}};
const json kBashResult = {{"type", "bash_code_execution_tool_result"}, {"tool_use_id", "srvtoolu_1"},
                          {"content", {{"type", "bash_code_execution_result"}, {"stdout", ""}, {"stderr", ""},
                                       {"return_code", 0}, {"content", json::array()}}}};
const json kSaid = {{"type", "text"}, {"text", "done"}};

const Case kAnthropic[] = {
    {"messages: the tool-use page's tool", "/v1/messages", messages({kClaudeWeather})},
    {"messages: an MCP server's schema as sent", "/v1/messages", messages({claude_tool("lmcp_fs_read", kMcpSchema)})},
    {"messages: an array without items is JSON Schema", "/v1/messages", messages({claude_tool("execute_command", kCommandArgs)})},
    {"messages: a server tool beside", "/v1/messages",
     messages({{{"type", "code_execution_20250825"}, {"name", "code_execution"}}, kClaudeWeather})},
    {"messages: a name with a blank", "/v1/messages", messages({claude_tool("lmcp_my memory_read", kPath)}), 400,
     anthropic_error("tools.0.custom.name: String should match pattern '^[a-zA-Z0-9_-]{1,64}$'")},
    {"messages: a name of 65 characters", "/v1/messages", messages({kClaudeWeather, claude_tool(std::string(65, 'n'), kPath)}),
     400, anthropic_error("tools.1.custom.name: String should match pattern '^[a-zA-Z0-9_-]{1,64}$'")},
    {"messages: no input schema", "/v1/messages", messages({{{"name", "f"}}}), 400,
     anthropic_error("tools.0.custom.input_schema: Field required")},
    {"messages: an input schema without its type", "/v1/messages", messages({claude_tool("f", {{"properties", json::object()}})}),
     400, anthropic_error("tools.0.custom.input_schema.type: Field required")},
    {"messages: an input schema of another type", "/v1/messages", messages({claude_tool("f", {{"type", "string"}})}), 400,
     anthropic_error("tools.0.custom.input_schema.type: Input should be 'object'")},
    {"messages: properties that are no schemas", "/v1/messages",
     messages({claude_tool("f", {{"type", "object"}, {"properties", {{"x", "number"}}}})}), 400, anthropic_error(kInvalidSchema)},
    {"messages: a type no JSON Schema has", "/v1/messages",
     messages({claude_tool("f", {{"type", "object"}, {"properties", {{"x", {{"type", "any"}}}}}})}), 400,
     anthropic_error(kInvalidSchema)},
    {"messages: a reference to a definition the schema lacks", "/v1/messages",
     messages({claude_tool("f", with_property(kReferences, "legacy", {{"$ref", "#/definitions/Old"}}))}), 400,
     anthropic_error("tools.0.custom.input_schema: Invalid $ref in schema: '#/definitions/Old' does not exist. Ensure all "
                     "$ref targets are defined in the schema's definitions or $defs.. Learn more about tool use at "
                     "https://docs.claude.com/en/docs/tool-use.")},
    {"messages: references to $defs, recursive too", "/v1/messages", messages({claude_tool("f", kReferences)})},
    {"messages: a reference to a place that is no definition", "/v1/messages",
     messages({claude_tool("f", with_property(kReferences, "second", {{"$ref", "#/properties/owner"}}))}), 400,
     anthropic_error("tools.0.custom.input_schema: Invalid $ref in schema: '#/properties/owner' does not exist. Ensure all "
                     "$ref targets are defined in the schema's definitions or $defs.. Learn more about tool use at "
                     "https://docs.claude.com/en/docs/tool-use.")},
    {"messages: draft-07's tuple, items as a list", "/v1/messages",
     messages({claude_tool("f", with_property(kPath, "p", {{"type", "array"}, {"items", {{{"type", "number"}}}}}))}), 400,
     anthropic_error(kInvalidSchema)},
    {"messages: a union at the top, zod's without a type", "/v1/messages",
     messages({kClaudeWeather, claude_tool("get_resource", kZodUnion)}), 400,
     anthropic_error("tools.1.custom.input_schema: input_schema does not support oneOf, allOf, or anyOf at the top level")},
    {"messages: a typed root beside a union", "/v1/messages", messages({claude_tool("get_resource", kTypedUnion)}), 400,
     anthropic_error("tools.0.custom.input_schema: input_schema does not support oneOf, allOf, or anyOf at the top level")},
    {"messages: a root allOf", "/v1/messages", messages({claude_tool("f", kRootAllOf)}), 400,
     anthropic_error("tools.0.custom.input_schema: input_schema does not support oneOf, allOf, or anyOf at the top level")},
    {"messages: a root rule, and a union below the top", "/v1/messages",
     messages({claude_tool("f", kRootNot), claude_tool("g", with_property(kPath, "either", {{"anyOf", {kById, kByPath}}}))})},
    {"messages: one name twice", "/v1/messages", messages({kClaudeWeather, kClaudeWeather}), 400,
     anthropic_error("tools: Tool names must be unique.")},
    {"messages: DeepSeek's interface has rules of its own", "/v1/messages",
     messages({claude_tool("my tool", kPath)}, "deepseek-flash-snapshot")},
    {"messages: a Claude 4.6 model takes a temperature", "/v1/messages", with(messages({}), "temperature", 0.2)},
    {"messages: a Claude 5 model refuses one", "/v1/messages",
     with(messages({}, "claude-sonnet-5-6-snapshot"), "temperature", 0.2), 400,
     anthropic_error("`temperature` is deprecated for this model.")},
    {"messages: so does Opus 4.8", "/v1/messages", with(messages({}, "claude-opus-4-8-snapshot"), "temperature", 0), 400,
     anthropic_error("`temperature` is deprecated for this model.")},
    {"messages: a Claude 5 model without one", "/v1/messages", messages({}, "claude-sonnet-5-6-snapshot")},
    {"messages: the container's call, then its result", "/v1/messages", conversation({kSaid, kBashCall, kBashResult})},
    {"messages: a result in a later turn than its call", "/v1/messages",
     with(messages({}), "messages",
          {{{"role", "user"}, {"content", "go"}}, {{"role", "assistant"}, {"content", {kBashCall}}},
           {{"role", "assistant"}, {"content", {kBashResult, kSaid}}}})},
    {"messages: a result without its call", "/v1/messages", conversation({kSaid, kBashResult}), 400,
     anthropic_error("messages.1.content.1: unexpected `tool_use_id` found in `bash_code_execution_tool_result` blocks: "
                     "srvtoolu_1. Each `bash_code_execution_tool_result` block must have a corresponding "
                     "`server_tool_use` block before it.")},
    {"messages: a result before its call", "/v1/messages", conversation({kBashResult, kBashCall}), 400,
     anthropic_error("messages.1.content.0: unexpected `tool_use_id` found in `bash_code_execution_tool_result` blocks: "
                     "srvtoolu_1. Each `bash_code_execution_tool_result` block must have a corresponding "
                     "`server_tool_use` block before it.")},
    {"messages: an empty text block", "/v1/messages", conversation({{{"type", "text"}, {"text", ""}}, kBashCall}), 400,
     anthropic_error("messages: text content blocks must be non-empty")},
    {"messages: a text block of white space", "/v1/messages", conversation({kSaid, {{"type", "text"}, {"text", "\n\n"}}}),
     400, anthropic_error("messages: text content blocks must contain non-whitespace text")},
};

json grok(json tools) { return {{"model", kGrok}, {"input", "hi"}, {"tools", std::move(tools)}}; }

const Case kXai[] = {
    {"xai: no published rule refuses a name or a schema", "/v1/responses",
     grok({responses_tool("lmcp_my memory_read", kCommandArgs), responses_tool("lmcp_my memory_read", kMcpSchema),
           {{"type", "mcp"}, {"server_url", "https://x"}}})},
    {"xai chat: the same, nested", "/v1/chat/completions",
     json{{"model", kGrok}, {"tools", {{{"type", "function"}, {"function", {{"name", "a b"}, {"parameters", kCommandArgs}}}}}}}},
    {"xai: a function without a name", "/v1/responses", grok({{{"type", "function"}, {"parameters", kPath}}}), 422,
     "Failed to deserialize the JSON body into the target type: tools[0]: missing field `name`"},
    {"xai: tools that are no list", "/v1/responses", grok(json::object()), 422,
     "Failed to deserialize the JSON body into the target type: tools: invalid type: map, expected a sequence"},
    {"xai: a root union of inline objects", "/v1/responses", grok({responses_tool("get_resource", kTypedUnion)})},
    {"xai: a root union with a nested union", "/v1/responses",
     grok({responses_tool("ok", kPath), responses_tool("automation_update", kNestedUnion)}), 400,
     json{{"code", "invalid-argument"},
          {"error", "automation_update: tool parameter root must be an object type (root schema is an anyOf/oneOf union "
                    "with a non-object branch)"}}},
    {"xai chat: a root union naming a definition", "/v1/chat/completions",
     json{{"model", kGrok},
          {"tools",
           {{{"type", "function"},
             {"function",
              {{"name", "f"},
               {"parameters", {{"anyOf", {{{"$ref", "#/$defs/ById"}}, kByPath}}, {"$defs", {{"ById", kById}}}}}}}}}}},
     400,
     json{{"code", "invalid-argument"},
          {"error", "f: tool parameter root must be an object type (root schema is an anyOf/oneOf union with a "
                    "non-object branch)"}}},
    {"xai chat: parameters that are no object", "/v1/chat/completions",
     json{{"model", kGrok}, {"tools", {{{"type", "function"}, {"function", {{"name", "f"}, {"parameters", "x"}}}}}}}, 422,
     "Failed to deserialize the JSON body into the target type: tools[0].function.parameters: invalid type: string \"x\", "
     "expected a map"},
};

// A thinking model's earlier call turn, with and without the reasoning it came with.
json deepseek_chat(json assistant, json extra = json::object()) {
  json body = {{"model", "deepseek-flash-snapshot"},
               {"messages", {{{"role", "user"}, {"content", "hi"}}, std::move(assistant),
                             {{"role", "tool"}, {"tool_call_id", "c1"}, {"content", "ok"}}}}};
  body.update(extra);
  return body;
}
const json kCallTurn = {{"role", "assistant"},
                        {"content", ""},
                        {"tool_calls", {{{"id", "c1"}, {"type", "function"}, {"function", {{"name", "f"}, {"arguments", "{}"}}}}}}};

const Case kDeepSeek[] = {
    {"deepseek: a call turn with its reasoning", "/chat/completions", deepseek_chat(with(kCallTurn, "reasoning_content", "r"))},
    {"deepseek: a call turn without it, thinking on by default", "/chat/completions", deepseek_chat(kCallTurn), 400,
     json{{"error",
           {{"message", "The `reasoning_content` in the thinking mode must be passed back to the API."},
            {"type", "invalid_request_error"},
            {"param", nullptr},
            {"code", "invalid_request_error"}}}}},
    {"deepseek: the same with thinking off", "/v1/chat/completions",
     deepseek_chat(kCallTurn, {{"thinking", {{"type", "disabled"}}}})},
    {"deepseek: a cloud's partner model is not DeepSeek's own", "/v1/chat/completions",
     with(deepseek_chat(kCallTurn), "model", "deepseek-ai/deepseek-reasoner")},
    {"deepseek: an object root, a union beside it", "/chat/completions",
     with(deepseek_chat(with(kCallTurn, "reasoning_content", "r")), "tools",
          {{{"type", "function"}, {"function", {{"name", "f"}, {"parameters", kTypedUnion}}}}})},
    {"deepseek: a root without a type", "/chat/completions",
     with(deepseek_chat(with(kCallTurn, "reasoning_content", "r")), "tools",
          {{{"type", "function"}, {"function", {{"name", "codex_app__automation_update"}, {"parameters", kZodUnion}}}}}),
     400,
     json{{"error",
           {{"message", "Invalid schema for function 'codex_app__automation_update': schema must be a JSON Schema of "
                        "'type: \"object\"', got 'type: null'."},
            {"type", "invalid_request_error"},
            {"param", nullptr},
            {"code", "invalid_request_error"}}}}},
    {"deepseek: a root of another type", "/chat/completions",
     with(deepseek_chat(with(kCallTurn, "reasoning_content", "r")), "tools",
          {{{"type", "function"}, {"function", {{"name", "ls"}, {"parameters", {{"type", "string"}}}}}}}),
     400,
     json{{"error",
           {{"message", "Invalid schema for function 'ls': schema must be a JSON Schema of 'type: \"object\"', got "
                        "'type: \"string\"'."},
            {"type", "invalid_request_error"},
            {"param", nullptr},
            {"code", "invalid_request_error"}}}}},
    {"deepseek messages: a root without a type", "/anthropic/v1/messages",
     messages({claude_tool("get_resource", kZodUnion)}, "deepseek-flash-snapshot"), 400,
     json{{"error",
           {{"message", "Invalid schema for function 'get_resource': schema must be a JSON Schema of 'type: \"object\"', "
                        "got 'type: null'."},
            {"type", "invalid_request_error"},
            {"param", nullptr},
            {"code", "invalid_request_error"}}}}},
};

class ServiceRules : public ::testing::TestWithParam<Case> {};

TEST_P(ServiceRules, TakeOrRefuseAsTheServiceDoes) {
  const Case& c = GetParam();
  auto refusal = service_refusal(post(c.path, c.body));
  if (c.status == 0) {
    EXPECT_FALSE(refusal) << refusal->body;
    return;
  }
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status, c.status);
  if (c.error.is_string()) {
    EXPECT_EQ(refusal->content_type, "text/plain");
    EXPECT_EQ(refusal->body, c.error.get<std::string>());
  } else if (!c.error.is_null()) {
    EXPECT_EQ(refusal->content_type, "application/json");
    EXPECT_EQ(json::parse(refusal->body), c.error);
  }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(OpenAi, ServiceRules, ::testing::ValuesIn(kOpenAi), case_name);
INSTANTIATE_TEST_SUITE_P(Gemini, ServiceRules, ::testing::ValuesIn(kGemini), case_name);
INSTANTIATE_TEST_SUITE_P(Anthropic, ServiceRules, ::testing::ValuesIn(kAnthropic), case_name);
INSTANTIATE_TEST_SUITE_P(Xai, ServiceRules, ::testing::ValuesIn(kXai), case_name);
INSTANTIATE_TEST_SUITE_P(DeepSeek, ServiceRules, ::testing::ValuesIn(kDeepSeek), case_name);

// The parser's refusals name each field at fault by its place in the request: map entries by
// their position, as the service's own messages do, every one of them in one message.
TEST(GeminiRules, TheParserNamesEveryFieldByItsPlace) {
  const json body =
      gemini({declarations({declaration("a", kPath),
                            declaration("b", {{"type", "object"},
                                              {"properties",
                                               {{"a", {{"type", {"string", "null"}}}},
                                                {"b", {{"type", "object"}, {"additionalProperties", false}}},
                                                {"c", {{"type", "integer"}, {"enum", {1, 2}}}}}}})})});
  auto refusal = service_refusal(post(k25, body));
  ASSERT_TRUE(refusal);
  const auto error = json::parse(refusal->body)["error"];
  EXPECT_EQ(error["message"],
            "Invalid JSON payload received. Unknown name \"type\" at "
            "'tools[0].function_declarations[1].parameters.properties[0].value': Proto field is not repeating, cannot "
            "start list.\n"
            "Invalid JSON payload received. Unknown name \"additionalProperties\" at "
            "'tools[0].function_declarations[1].parameters.properties[1].value': Cannot find field.\n"
            "Invalid value at 'tools[0].function_declarations[1].parameters.properties[2].value.enum[0]' (TYPE_STRING), 1\n"
            "Invalid value at 'tools[0].function_declarations[1].parameters.properties[2].value.enum[1]' (TYPE_STRING), 2");
  ASSERT_EQ(error["details"][0]["fieldViolations"].size(), 4U);
  EXPECT_EQ(error["details"][0]["fieldViolations"][1]["field"],
            "tools[0].function_declarations[1].parameters.properties[1].value");
}

// Only requests to a service with rules here are checked: other methods and addresses pass.
TEST(ServiceRulesAddresses, OnlyTheServicesPathsAreRead) {
  const std::string broken = "not json";
  for (const char* path : {"/v1/models", "/v1/messages/batches", "/v1beta/models/gemini-2.5-pro-snapshot:batchGenerateContent",
                           "/v1/images/generations", "/tai/v1/other"}) {
    EXPECT_FALSE(service_refusal(post(path, broken))) << path;
  }
  auto get = post("/v1/responses", broken);
  get.method = "GET";
  EXPECT_FALSE(service_refusal(get));
  // A proxy's address that ends in a service's path is that service's.
  EXPECT_TRUE(service_refusal(post("/tai/v1/responses", broken)));
  EXPECT_TRUE(service_refusal(post("/v1/projects/p/locations/l/publishers/google/models/gemini-2.5-pro-snapshot:generateContent", broken)));
}

// Every model of the catalogue, sent to its service: one it has retired is refused with that
// service's own status and body, one it serves is taken. xAI still answers its retired slugs (the
// models that replace them serve them) and knows nothing of a slug its pages no longer list.
TEST(RetiredModels, EachServiceRefusesTheModelsItRetiredInItsOwnWords) {
  using namespace model_catalogue;
  const std::string today = today_utc();
  const json empty_chat = json{{"messages", json::array()}};
  for (Provider provider : {Provider::xai, Provider::deepseek, Provider::openai, Provider::anthropic, Provider::gemini,
                            Provider::vertex}) {
    for (const Model& model : models(provider)) {
      const std::string id(model.id);
      SCOPED_TRACE(std::string(provider_name(provider)) + " " + id);
      const bool retired = state(model, today) == State::retired;
      std::vector<std::pair<std::string, json>> sent;  // each path the model can be named on
      json expected;
      int status = 404;
      switch (provider) {
        case Provider::xai:
          sent = {{"/v1/chat/completions", with(empty_chat, "model", id)}, {"/v1/responses", json{{"model", id}}}};
          expected = {{"code", "Some requested entity was not found"},
                      {"error", "The model " + id +
                                    " does not exist or your team 00000000-0000-0000-0000-000000000000 does not have "
                                    "access to it. Please ensure you're using the correct API key. If you believe this "
                                    "is a mistake, please contact support and quote your team ID and the model name."}};
          break;
        case Provider::deepseek:
          sent = {{"/chat/completions", with(empty_chat, "model", id)},
                  {"/anthropic/v1/messages", with(empty_chat, "model", id)}};
          status = 400;
          expected = {{"error",
                       {{"message", "Model Not Exist"},
                        {"type", "invalid_request_error"},
                        {"param", nullptr},
                        {"code", "invalid_request_error"}}}};
          break;
        case Provider::openai:
          sent = {{"/v1/chat/completions", with(empty_chat, "model", id)}, {"/v1/responses", json{{"model", id}}}};
          expected = openai_error(
              "The model `" + id + "` has been deprecated, learn more here: https://platform.openai.com/docs/deprecations",
              nullptr, "model_not_found");
          break;
        case Provider::anthropic:
          sent = {{"/v1/messages", with(empty_chat, "model", id)}};
          expected = {{"type", "error"}, {"error", {{"type", "not_found_error"}, {"message", "model: " + id}}}};
          break;
        case Provider::gemini:
          sent = {{"/v1beta/models/" + id + ":generateContent", json::object()}};
          expected = {{"error",
                       {{"code", 404},
                        {"message", "models/" + id +
                                        " is not found for API version v1beta, or is not supported for generateContent. "
                                        "Call ListModels to see the list of available models and their supported methods."},
                        {"status", "NOT_FOUND"}}}};
          break;
        case Provider::vertex: {
          // Each model at the location the product sends it to when the user names none.
          const std::string resource = "projects/p-1/locations/" + std::string(vertex_location(id)) +
                                       "/publishers/google/models/" + id;
          sent = {{"/v1/" + resource + ":generateContent", json::object()}};
          expected = {{"error",
                       {{"code", 404},
                        {"message", "Publisher Model `" + resource +
                                        "` was not found or your project does not have access to it. Please ensure you "
                                        "are using a valid model version. For more information, see: "
                                        "https://cloud.google.com/vertex-ai/generative-ai/docs/learn/model-versions"},
                        {"status", "NOT_FOUND"}}}};
          break;
        }
      }
      const bool refused = provider == Provider::xai ? model.shutdown == kNoLongerListed : retired;
      for (const auto& [path, body] : sent) {
        auto refusal = service_refusal(post(path.c_str(), body));
        if (!refused) {
          EXPECT_FALSE(refusal) << path << ": " << refusal->body;
          continue;
        }
        ASSERT_TRUE(refusal) << path;
        EXPECT_EQ(refusal->status, status) << path;
        EXPECT_EQ(json::parse(refusal->body), expected) << path;
      }
    }
  }
}

// Which model each kind of Vertex AI location serves, and which hosts there are: a region serves
// no Gemini model of the third generation on, the global location and the multi-regions serve
// them (but not the Live API's), the global location serves neither Veo nor Lyria, and
// "global-aiplatform" is no host at all. The models named are ones no shutdown is announced for,
// so the day the test runs on does not change what is served.
TEST(VertexLocations, EachModelIsAskedWhereGoogleServesIt) {
  struct Sent {
    const char* host;
    const char* location;
    const char* model;
    bool served;
  };
  const Sent cases[] = {
      {"us-central1-aiplatform.googleapis.com", "us-central1", "gemini-3.8-flash-snapshot", false},
      {"europe-west4-aiplatform.googleapis.com", "europe-west4", "gemini-3.1-flash-lite-image-snapshot", false},
      {"us-west1-aiplatform.googleapis.com", "us-west1", "gemini-4-pro-snapshot", false},
      {"aiplatform.googleapis.com", "global", "gemini-3.8-flash-snapshot", true},
      {"aiplatform.us.rep.googleapis.com", "us", "gemini-3.8-flash-snapshot", true},
      {"aiplatform.eu.rep.googleapis.com", "eu", "gemini-3.5-flash-lite-snapshot", true},
      // The global host takes a region's name in the path as well.
      {"aiplatform.googleapis.com", "us-central1", "gemini-2.5-flash-tts", true},
      {"us-central1-aiplatform.googleapis.com", "us-central1", "gemini-2.5-flash-tts", true},
      {"us-central1-aiplatform.googleapis.com", "us-central1", "gemini-3.8-live-snapshot", true},
      {"us-central1-aiplatform.googleapis.com", "us-central1", "veo-3.1-generate-001", true},
      {"us-central1-aiplatform.googleapis.com", "us-central1", "lyria-002", true},
      {"aiplatform.us.rep.googleapis.com", "us", "veo-3.1-generate-001", true},
      {"aiplatform.googleapis.com", "global", "gemini-3.8-live-snapshot", false},
      {"aiplatform.googleapis.com", "global", "veo-3.1-generate-001", false},
      {"aiplatform.googleapis.com", "global", "lyria-002", false},
      // Not Gemini's names: a user's own, another publisher's.
      {"us-central1-aiplatform.googleapis.com", "us-central1", "gemini-pro-3", true},
  };
  for (const auto& c : cases) {
    const model_catalogue::Model* row = model_catalogue::find(model_catalogue::Provider::vertex, c.model);
    ASSERT_TRUE(row == nullptr || row->shutdown.empty()) << c.model << " ends on " << row->shutdown;
    const std::string resource =
        std::string("projects/p-1/locations/") + c.location + "/publishers/google/models/" + c.model;
    ReceivedRequest request = post(("/v1/" + resource + ":generateContent").c_str(), json::object());
    request.headers = {{"Host", std::string(c.host) + ":443"}};
    SCOPED_TRACE(request.path);
    auto refusal = service_refusal(request);
    if (c.served) {
      EXPECT_FALSE(refusal) << refusal->body;
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 404);
    EXPECT_EQ(json::parse(refusal->body),
              json({{"error",
                     {{"code", 404},
                      {"message", "Publisher Model `" + resource +
                                      "` was not found or your project does not have access to it. Please ensure you "
                                      "are using a valid model version. For more information, see: "
                                      "https://cloud.google.com/vertex-ai/generative-ai/docs/learn/model-versions"},
                      {"status", "NOT_FOUND"}}}}));
  }
  // A long-running operation's poll and a proxy's path name the model the same way.
  for (const char* path : {"/v1/projects/p-1/locations/us-central1/publishers/google/models/gemini-3.8-flash:fetchPredictOperation",
                           "/tai/vertex/v1/projects/p-1/locations/us-central1/publishers/google/models/gemini-3.8-flash:generateContent"}) {
    EXPECT_TRUE(service_refusal(post(path, json::object()))) << path;
  }
  // "global-aiplatform" is no host: Google's front end answers with its plain 404 page, for any
  // path and method.
  for (const char* method : {"POST", "GET"}) {
    ReceivedRequest request =
        post("/v1/projects/p-1/locations/global/publishers/google/models/gemini-3.8-flash:generateContent", json::object());
    request.method = method;
    request.headers = {{"Host", "global-aiplatform.googleapis.com"}};
    auto refusal = service_refusal(request);
    ASSERT_TRUE(refusal) << method;
    EXPECT_EQ(refusal->status, 404);
    EXPECT_EQ(refusal->content_type, "text/html; charset=UTF-8");
    EXPECT_NE(refusal->body.find("<title>Error 404 (Not Found)!!1</title>"), std::string::npos);
    EXPECT_NE(refusal->body.find("The requested URL <code>" + request.path + "</code> was not found on this server."),
              std::string::npos);
  }
  ReceivedRequest other = post("/v1/other", json::object());
  other.headers = {{"Host", "global-aiplatform.localhost:8080"}};
  EXPECT_TRUE(service_refusal(other));
  other.headers = {{"Host", "aiplatform.localhost:8080"}};
  EXPECT_FALSE(service_refusal(other));
}

// A model the service retired, of the kind the path serves where one has retired.
std::string retired_id(model_catalogue::Provider provider, model_catalogue::Use use) {
  using namespace model_catalogue;
  const std::string today = today_utc();
  const Model* fallback = nullptr;
  for (const Model& model : models(provider)) {
    if (state(model, today) != State::retired) continue;
    if (serves(model.uses, use)) return std::string(model.id);
    if (!fallback) fallback = &model;
  }
  return fallback ? std::string(fallback->id) : std::string();
}

ReceivedRequest upload(const char* path, const std::string& model) {
  ReceivedRequest request = post(path, "");
  request.body = "--b\r\n...";
  request.files = {{"model", "", "", model}, {"file", "speech.wav", "audio/wav", "RIFF"}};
  return request;
}

// Each path that names a model is read, media ones among them: the body's model, an upload's form
// field, the path's own ".../models/<id>:<method>" and a cache's model.
TEST(RetiredModels, EveryPathThatNamesAModelIsRead) {
  using model_catalogue::Provider;
  using model_catalogue::Use;
  struct Sent {
    const char* what;
    ReceivedRequest request;
    int status;
  };
  const auto openai = [](Use use) { return retired_id(Provider::openai, use); };
  const auto gemini = [](Use use) { return retired_id(Provider::gemini, use); };
  const auto vertex = [](Use use) { return retired_id(Provider::vertex, use); };
  const std::string vertex_models = "/v1/projects/p/locations/us-central1/publishers/google/models/";
  const std::vector<Sent> cases = {
      {"images", post("/v1/images/generations", json{{"model", openai(Use::image)}, {"prompt", "a"}}), 404},
      {"image edits", upload("/v1/images/edits", openai(Use::image_edit)), 404},
      {"videos", post("/v1/videos", json{{"model", openai(Use::video)}, {"prompt", "a"}}), 404},
      {"speech", post("/v1/audio/speech", json{{"model", openai(Use::tts)}, {"input", "a"}}), 404},
      {"transcriptions", upload("/v1/audio/transcriptions", openai(Use::stt)), 404},
      {"embeddings", post("/v1/embeddings", json{{"model", openai(Use::embeddings)}, {"input", "a"}}), 404},
      {"xAI images", post("/v1/images/generations", json{{"model", "grok-2-image-1212"}, {"prompt", "a"}}), 404},
      {"Gemini stream", post(("/v1beta/models/" + gemini(Use::text) + ":streamGenerateContent").c_str(), json::object()), 404},
      {"Gemini predict", post(("/v1beta/models/" + gemini(Use::image) + ":predict").c_str(), json::object()), 404},
      {"Gemini video", post(("/v1beta/models/" + gemini(Use::video) + ":predictLongRunning").c_str(), json::object()), 404},
      {"Gemini embeddings", post(("/v1beta/models/" + gemini(Use::embeddings) + ":embedContent").c_str(), json::object()), 404},
      {"Gemini batch embeddings",
       post(("/v1beta/models/" + gemini(Use::embeddings) + ":batchEmbedContents").c_str(), json::object()), 404},
      {"Gemini cache", post("/v1beta/cachedContents", json{{"model", "models/" + gemini(Use::text)}}), 404},
      {"Vertex predict", post((vertex_models + vertex(Use::image) + ":predict").c_str(), json::object()), 404},
      {"Vertex video", post((vertex_models + vertex(Use::video) + ":predictLongRunning").c_str(), json::object()), 404},
      {"Vertex cache", post("/v1/projects/p/locations/us-central1/cachedContents",
                            json{{"model", "https://x" + vertex_models + vertex(Use::text)}}), 404},
      {"DeepSeek's Messages", post("/anthropic/v1/messages", json{{"model", retired_id(Provider::deepseek, Use::text)}}), 400},
  };
  for (const auto& c : cases) {
    auto refusal = service_refusal(c.request);
    ASSERT_TRUE(refusal) << c.what;
    EXPECT_EQ(refusal->status, c.status) << c.what;
  }
  // What names no model of the catalogue passes: a model of a user's own, another service's
  // address, a form without a model, a method other than POST.
  EXPECT_FALSE(service_refusal(post("/v1/images/generations", json{{"model", "my-own-model"}})));
  EXPECT_FALSE(service_refusal(post("/tai/v1/chat", json{{"model", openai(Use::text)}})));
  EXPECT_FALSE(service_refusal(upload("/v1/audio/transcriptions", "")));
  EXPECT_FALSE(service_refusal(post("/v1/projects/p/locations/l/publishers/anthropic/models/claude-x:rawPredict",
                                    json::object())));
  auto get = post(("/v1beta/models/" + gemini(Use::video) + ":predictLongRunning").c_str(), json::object());
  get.method = "GET";
  EXPECT_FALSE(service_refusal(get));
}

// OpenAI's transcription endpoint: the GPT transcription models answer in json or text only and
// refuse the timed and subtitle forms by name; whisper-1 takes them all. Read on a day every model
// here was still served.
TEST(OpenAiRules, TranscriptionFormatsByModel) {
  struct Form {
    std::string model;
    std::optional<std::string> format;  // none: the form leaves it out
    bool refused;
  };
  const Form forms[] = {
      {"gpt-transcribe", "verbose_json", true},
      {"gpt-transcribe", "srt", true},
      {"gpt-transcribe", "vtt", true},
      {"gpt-transcribe", "json", false},
      {"gpt-transcribe", "text", false},
      {"gpt-transcribe", std::nullopt, false},
      {"gpt-4o-transcribe", "verbose_json", true},
      {"gpt-4o-mini-transcribe-2025-12-15", "verbose_json", true},
      {"whisper-1", "verbose_json", false},
      {"whisper-1", "srt", false},
      {"gpt-4o-transcribe-diarize", "diarized_json", false},
      {"whisper-large-v3", "verbose_json", false},  // another service's model on the same path
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.model + " " + f.format.value_or("(none)"));
    auto request = upload("/v1/audio/transcriptions", f.model);
    if (f.format) request.files.push_back({"response_format", "", "", *f.format});
    const auto refusal = service_refusal_on(request, "2027-01-02");
    ASSERT_EQ(refusal.has_value(), f.refused);
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, 400);
    EXPECT_EQ(json::parse(refusal->body),
              openai_error("response_format '" + *f.format + "' is not compatible with model '" + f.model +
                               "'. Use 'json' or 'text' instead.",
                           "response_format", "unsupported_value"));
  }
}

}  // namespace
}  // namespace kestrune::fakes

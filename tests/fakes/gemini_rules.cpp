#include "fakes/gemini_rules.h"

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fakes/rule_support.h"
#include "fakes/schema_shape.h"

namespace kestrune::fakes {
namespace {

using rules::Json;
using rules::member;

// Google's error object (https://ai.google.dev/gemini-api/docs/troubleshooting, as
// https://github.com/google/adk-python/issues/134 quotes one): code, message, status; a body
// that does not parse also carries the field at fault in a google.rpc.BadRequest.
Reply google_error(const std::string& message, const Json& violations = nullptr) {
  Json error = {{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}};
  if (!violations.is_null()) {
    error["details"] = Json::array({{{"@type", "type.googleapis.com/google.rpc.BadRequest"},
                                     {"fieldViolations", violations}}});
  }
  return Reply::json(400, Json{{"error", error}}.dump(2));
}

// The fields of a FunctionDeclaration (https://ai.google.dev/api/caching#FunctionDeclaration),
// in the two spellings the JSON form of the API takes.
const std::set<std::string> kDeclarationFields = {"name", "description", "behavior", "parameters",
                                                  "parametersJsonSchema", "parameters_json_schema", "response",
                                                  "responseJsonSchema", "response_json_schema"};

// The fields of the Schema that `parameters` is read as: "a select subset of an OpenAPI 3.0
// schema object" (https://ai.google.dev/api/caching#Schema; the same fields in
// https://cloud.google.com/vertex-ai/docs/reference/rest/v1/Schema), by their proto names, with the
// kind of value each holds. Anything else ("$schema", "additionalProperties", "const") is refused.
enum class Kind { Type, Text, Flag, Count, Number, Texts, Schema, Schemas, SchemaMap, Value };
const std::map<std::string, Kind> kSchemaFields = {
    {"type", Kind::Type},          {"format", Kind::Text},           {"title", Kind::Text},
    {"description", Kind::Text},   {"nullable", Kind::Flag},         {"enum", Kind::Texts},
    {"max_items", Kind::Count},    {"min_items", Kind::Count},       {"properties", Kind::SchemaMap},
    {"required", Kind::Texts},     {"min_properties", Kind::Count},  {"max_properties", Kind::Count},
    {"min_length", Kind::Count},   {"max_length", Kind::Count},      {"pattern", Kind::Text},
    {"example", Kind::Value},      {"any_of", Kind::Schemas},        {"property_ordering", Kind::Texts},
    {"default", Kind::Value},      {"items", Kind::Schema},          {"minimum", Kind::Number},
    {"maximum", Kind::Number}};

// The Type enum (https://ai.google.dev/api/caching#Type), its names read without regard to case.
const std::set<std::string> kTypes = {"TYPE_UNSPECIFIED", "STRING", "NUMBER", "INTEGER", "BOOLEAN",
                                      "ARRAY", "OBJECT", "NULL"};

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A field's proto name: the JSON form takes lowerCamelCase ("maxItems") or the proto's own.
std::string proto_name(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '_';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

bool is_int64(const Json& value) {
  if (value.is_number_integer()) return true;
  if (!value.is_string()) return false;
  static const std::regex digits("^-?[0-9]+$");
  return std::regex_match(value.get<std::string>(), digits);
}

// Reading the JSON into the request's proto, which refuses what it has no field for:
//   "Invalid JSON payload received. Unknown name \"$schema\" at 'tools[0].function_declarations[0].parameters': Cannot find field."
// (https://github.com/zuisong/gemini-openai-proxy/issues/67, with the fieldViolations beside it),
// a list for the single type ("Proto field is not repeating, cannot start list.",
// https://github.com/tumf/mcp-text-editor/issues/11), and a value of the wrong kind ("Invalid value
// at '…' (…), …", https://github.com/decolua/9router/issues/2489). Map entries are named by their
// place, "properties[2].value", as those reports show.
class ProtoRead {
 public:
  Json violations = Json::array();

  void declaration(const Json& fields, const std::string& at) {
    if (!fields.is_object()) return invalid(at, "type.googleapis.com/google.ai.generativelanguage.v1beta.FunctionDeclaration", fields);
    for (const auto& [key, value] : fields.items()) {
      if (!kDeclarationFields.contains(key)) {
        unknown(key, at);
      } else if ((key == "name" || key == "description") && !value.is_string()) {
        invalid(at + "." + key, "TYPE_STRING", value);
      } else if (key == "parameters" || key == "response") {
        schema(value, at + "." + key);
      }
    }
  }

 private:
  void unknown(const std::string& key, const std::string& at) {
    add(at, "Invalid JSON payload received. Unknown name \"" + key + "\" at '" + at + "': Cannot find field.");
  }
  void invalid(const std::string& at, const std::string& type, const Json& value) {
    add(at, "Invalid value at '" + at + "' (" + type + "), " + value.dump());
  }
  void add(const std::string& field, const std::string& description) {
    violations.push_back({{"field", field}, {"description", description}});
  }

  void schema(const Json& node, const std::string& at) {
    if (!node.is_object()) return invalid(at, "type.googleapis.com/google.ai.generativelanguage.v1beta.Schema", node);
    for (const auto& [key, value] : node.items()) {
      const std::string field = proto_name(key);
      auto kind = kSchemaFields.find(field);
      if (key.starts_with("$") || kind == kSchemaFields.end()) {
        unknown(key, at);
        continue;
      }
      const std::string inner = at + "." + field;
      switch (kind->second) {
        case Kind::Type:
          if (value.is_array()) {
            add(at, "Invalid JSON payload received. Unknown name \"" + key + "\" at '" + at +
                        "': Proto field is not repeating, cannot start list.");
          } else if (!value.is_string() || !kTypes.contains(upper(value.get<std::string>()))) {
            invalid(inner, "type.googleapis.com/google.ai.generativelanguage.v1beta.Type", value);
          }
          break;
        case Kind::Text:
          if (!value.is_string()) invalid(inner, "TYPE_STRING", value);
          break;
        case Kind::Flag:
          if (!value.is_boolean()) invalid(inner, "TYPE_BOOL", value);
          break;
        case Kind::Count:
          if (!is_int64(value)) invalid(inner, "TYPE_INT64", value);
          break;
        case Kind::Number:
          if (!value.is_number()) invalid(inner, "TYPE_DOUBLE", value);
          break;
        case Kind::Texts:
          if (!value.is_array()) {
            invalid(inner, "TYPE_STRING", value);
          } else {
            for (std::size_t i = 0; i < value.size(); ++i) {
              if (!value[i].is_string()) invalid(inner + "[" + std::to_string(i) + "]", "TYPE_STRING", value[i]);
            }
          }
          break;
        case Kind::Schema:
          schema(value, inner);
          break;
        case Kind::Schemas:
          if (!value.is_array()) {
            invalid(inner, "type.googleapis.com/google.ai.generativelanguage.v1beta.Schema", value);
          } else {
            for (std::size_t i = 0; i < value.size(); ++i) schema(value[i], inner + "[" + std::to_string(i) + "]");
          }
          break;
        case Kind::SchemaMap:
          if (!value.is_object()) {
            invalid(inner, "type.googleapis.com/google.ai.generativelanguage.v1beta.Schema", value);
          } else {
            std::size_t i = 0;
            for (const auto& [name, entry] : value.items()) schema(entry, inner + "[" + std::to_string(i++) + "].value");
          }
          break;
        case Kind::Value:
          break;
      }
    }
  }
};

// "Must start with a letter or an underscore. Must be a-z, A-Z, 0-9, or contain underscores,
// dots, colons and dashes, with a maximum length of 64." (FunctionDeclaration.name,
// https://ai.google.dev/api/caching#FunctionDeclaration)
const std::regex kNamePattern("^[A-Za-z_][A-Za-z0-9_.:-]{0,63}$");

// Checking the proto once read, as "* GenerateContentRequest.<field>: <what>" lines:
//   a function name that breaks the rule above ("Invalid function name. …",
//   https://github.com/router-for-me/Cli-Proxy-API-Management-Center/issues/120), and
//   an ARRAY schema without items ("….parameters.properties[args].items: missing field.",
//   https://github.com/cline/cline/issues/7339), properties named by their keys here.
class ProtoCheck {
 public:
  explicit ProtoCheck(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string lines;

  void declaration(const Json& fields, const std::string& at) {
    const Json* name = member(fields, {"name"});
    if (!name || !name->is_string() || !std::regex_match(name->get<std::string>(), kNamePattern)) {
      line(at + ".name",
           "Invalid function name. Must start with a letter or an underscore. Must be alphameric (a-z, A-Z, 0-9), "
           "underscores (_), dots (.), colons (:), or dashes (-), with a maximum length of 64.");
    }
    if (const Json* parameters = member(fields, {"parameters"})) schema(*parameters, at + ".parameters");
  }

 private:
  std::string prefix_;

  void line(const std::string& at, const std::string& what) { lines += "* " + prefix_ + at + ": " + what + "\n"; }

  void schema(const Json& node, const std::string& at) {
    if (!node.is_object()) return;
    const Json* type = member(node, {"type"});
    if (type && type->is_string() && upper(type->get<std::string>()) == "ARRAY" && !member(node, {"items"})) {
      line(at + ".items", "missing field.");
    }
    if (const Json* properties = member(node, {"properties"}); properties && properties->is_object()) {
      for (const auto& [name, entry] : properties->items()) schema(entry, at + ".properties[" + name + "]");
    }
    if (const Json* items = member(node, {"items"})) schema(*items, at + ".items");
    if (const Json* any_of = member(node, {"anyOf", "any_of"}); any_of && any_of->is_array()) {
      for (std::size_t i = 0; i < any_of->size(); ++i) schema((*any_of)[i], at + ".any_of[" + std::to_string(i) + "]");
    }
  }
};

// Whether `from` leads to a reference back to `target` through nothing a caller may leave out:
// required properties, the branches of anyOf, oneOf and allOf (a null branch is no way out,
// "Nullable properties are not sufficient") and further references. An array's items and an
// object's other properties can be empty, so a cycle through them has an end.
bool cycle_without_end(const Json& root, const Json& from, const Json* target, std::set<const Json*>& seen) {
  if (!from.is_object() || !seen.insert(&from).second) return false;
  if (const Json* ref = member(from, {"$ref"}); ref && ref->is_string()) {
    const Json* next = rules::resolve_ref(root, ref->get<std::string>());
    if (next == target) return true;
    if (next && cycle_without_end(root, *next, target, seen)) return true;
  }
  for (const char* branches : {"anyOf", "oneOf", "allOf"}) {
    if (const Json* list = member(from, {branches}); list && list->is_array()) {
      for (const auto& branch : *list) {
        if (cycle_without_end(root, branch, target, seen)) return true;
      }
    }
  }
  const Json* properties = member(from, {"properties"});
  const Json* required = member(from, {"required"});
  if (properties && properties->is_object() && required && required->is_array()) {
    for (const auto& name : *required) {
      if (!name.is_string()) continue;
      if (const Json* inner = member(*properties, {name.get<std::string>()});
          inner && cycle_without_end(root, *inner, target, seen)) {
        return true;
      }
    }
  }
  return false;
}

// A parametersJsonSchema is JSON Schema that Gemini reads itself; its references are refused
// where one has keywords beside it other than a description and a default ("$ref 'QuestionOption'
// was set alongside unsupported fields. If a schema node has $ref set, then only description and
// default can be set alongside it", https://github.com/anomalyco/opencode/issues/12295,
// https://github.com/su-kaka/gcli2api/pull/374), where one names nothing ("reference to undefined
// schema at properties.target_object.anyOf.1", https://github.com/google-gemini/gemini-cli/issues/13326),
// and where one is met again through required properties only: "Cyclic references are unrolled to
// a limited degree and, as such, may only be used within non-required properties. (Nullable
// properties are not sufficient.)" (https://ai.google.dev/api/generate-content#generationconfig),
// answered with the service's general refusal (https://github.com/google-gemini/gemini-cli/issues/14945).
std::optional<Reply> json_schema_refusal(const Json& schema) {
  for (const auto& found : rules::schema_refs(schema)) {
    for (const auto& [key, value] : found.node->items()) {
      if (key == "$ref" || key == "description" || key == "default") continue;
      const std::string name = found.ref.substr(found.ref.rfind('/') + 1);
      return google_error("$ref '" + name +
                          "' was set alongside unsupported fields. If a schema node has $ref set, then only description "
                          "and default can be set alongside it");
    }
    const Json* target = rules::resolve_ref(schema, found.ref);
    if (!target) {
      std::string at;
      for (const auto& step : found.path) at += (at.empty() ? "" : ".") + step;
      return google_error("reference to undefined schema at " + at);
    }
    std::set<const Json*> seen;
    if (cycle_without_end(schema, *target, target, seen)) return google_error("Request contains an invalid argument.");
  }
  return std::nullopt;
}

struct Declaration {
  std::string at;  // "tools[0].function_declarations[3]"
  const Json* fields;
};

std::vector<Declaration> declarations_of(const Json& body) {
  std::vector<Declaration> out;
  const Json* tools = member(body, {"tools"});
  if (!tools || !tools->is_array()) return out;
  for (std::size_t i = 0; i < tools->size(); ++i) {
    const Json* list = member((*tools)[i], {"functionDeclarations", "function_declarations"});
    if (!list || !list->is_array()) continue;
    for (std::size_t j = 0; j < list->size(); ++j) {
      out.push_back({"tools[" + std::to_string(i) + "].function_declarations[" + std::to_string(j) + "]", &(*list)[j]});
    }
  }
  return out;
}

// The refusals of the declarations, which a cache's tools meet as a request's do. `prefix` names
// the request in the checked proto's lines.
std::optional<Reply> declarations_refusal(const Json& body, const std::string& prefix) {
  const auto declarations = declarations_of(body);
  ProtoRead read;
  for (const auto& declaration : declarations) read.declaration(*declaration.fields, declaration.at);
  if (!read.violations.empty()) {
    std::string message;
    for (const auto& violation : read.violations) {
      message += (message.empty() ? "" : "\n") + violation["description"].get<std::string>();
    }
    return google_error(message, read.violations);
  }
  ProtoCheck check(prefix);
  for (const auto& declaration : declarations) check.declaration(*declaration.fields, declaration.at);
  if (!check.lines.empty()) return google_error(check.lines);
  for (const auto& declaration : declarations) {
    const Json* schema = member(*declaration.fields, {"parametersJsonSchema", "parameters_json_schema"});
    if (!schema) continue;
    if (auto refused = json_schema_refusal(*schema)) return refused;
  }
  std::set<std::string> names;
  for (const auto& declaration : declarations) {
    // parametersJsonSchema "is mutually exclusive with parameters"
    // (https://ai.google.dev/api/caching#FunctionDeclaration); the text of the refusal is not
    // published, so the service's general one stands for it.
    if (member(*declaration.fields, {"parameters"}) &&
        member(*declaration.fields, {"parametersJsonSchema", "parameters_json_schema"})) {
      return google_error("Request contains an invalid argument.");
    }
    // https://github.com/owndev/Open-WebUI-Functions/issues/135
    const std::string name = rules::text_member(*declaration.fields, "name");
    if (!names.insert(name).second) return google_error("Duplicate function declaration found: " + name);
  }
  return std::nullopt;
}

// The model of a path ".../models/gemini-2.5-pro:streamGenerateContent".
std::string model_of(std::string_view path) {
  auto start = path.rfind("models/");
  if (start == std::string_view::npos) return {};
  start += 7;
  auto end = path.find(':', start);
  return std::string(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Gemini's generation by the model's name ("gemini-2.5-pro" is 2, "gemini-3-pro-preview" 3);
// 0 when the name gives none.
int generation_of(const std::string& model) {
  static const std::regex numbered("^gemini-([0-9]+)([.-].*)?$");
  std::smatch found;
  return std::regex_match(model, found, numbered) ? std::stoi(found[1].str()) : 0;
}

bool has_built_in_tool(const Json& body) {
  const Json* tools = member(body, {"tools"});
  if (!tools || !tools->is_array()) return false;
  for (const auto& tool : *tools) {
    if (member(tool, {"googleSearch", "google_search", "googleSearchRetrieval", "google_search_retrieval",
                      "codeExecution", "code_execution", "urlContext", "url_context", "googleMaps", "google_maps",
                      "fileSearch", "file_search"})) {
      return true;
    }
  }
  return false;
}

// Built-in tools beside function declarations: documented for the Gemini 3 models only, with the
// tool settings' includeServerSideToolInvocations set
// (https://ai.google.dev/gemini-api/docs/tool-combination). Earlier models refuse the pair
// (https://github.com/google/adk-python/issues/134, https://github.com/googleapis/go-genai/issues/323);
// a Gemini 3 request without the setting is refused as
// https://github.com/cloudwego/eino-ext/issues/761 quotes. A name that gives no generation is not
// taken for one that combines them. A cache's tools and tool settings meet the same rule.
std::optional<Reply> combination_refusal(const Json& holder, const std::string& model) {
  if (!has_built_in_tool(holder)) return std::nullopt;
  if (generation_of(model) < 3) return google_error("Tool use with function calling is unsupported");
  const Json* settings = member(holder, {"toolConfig", "tool_config"});
  const Json* server_side =
      settings ? member(*settings, {"includeServerSideToolInvocations", "include_server_side_tool_invocations"})
               : nullptr;
  if (!server_side || *server_side != true) {
    return google_error(
        "Please enable tool_config.include_server_side_tool_invocations to use Built-in tools with Function "
        "calling.");
  }
  return std::nullopt;
}

// "When using Gemini 3 models, you must pass back thought signatures during function calling,
// otherwise you will get a validation error" (https://ai.google.dev/gemini-api/docs/thought-signatures):
// the first function call of each model turn carries its signature, and the refusal names the call
// and the content's place.
std::optional<Reply> thought_signature_refusal(const Json& body, const std::string& model) {
  if (generation_of(model) < 3) return std::nullopt;
  const Json* contents = member(body, {"contents"});
  if (!contents || !contents->is_array()) return std::nullopt;
  for (std::size_t c = 0; c < contents->size(); ++c) {
    const Json& content = (*contents)[c];
    if (rules::text_member(content, "role") != "model") continue;
    const Json* parts = member(content, {"parts"});
    if (!parts || !parts->is_array()) continue;
    for (const auto& part : *parts) {
      const Json* call = member(part, {"functionCall", "function_call"});
      if (!call) continue;
      if (!member(part, {"thoughtSignature", "thought_signature"})) {
        return google_error(
            "Function call is missing a thought_signature in functionCall parts. This is required for tools to work "
            "correctly, and missing thought_signature may lead to degraded model performance. Additional data, "
            "function call `default_api:" +
            rules::text_member(*call, "name") + "` , position " + std::to_string(c + 1) +
            ". Please refer to https://ai.google.dev/gemini-api/docs/thought-signatures for more details.");
      }
      break;
    }
  }
  return std::nullopt;
}

// The members of a CachedContent (https://ai.google.dev/api/caching#CachedContent) that a create
// request may set; anything else is refused as the JSON reading refuses an unknown name.
const std::set<std::string> kCacheFields = {"contents", "tools", "expireTime", "expire_time", "ttl", "displayName",
                                            "display_name", "model", "systemInstruction", "system_instruction",
                                            "toolConfig", "tool_config"};

}  // namespace

std::optional<Reply> gemini_generate_refusal(const ReceivedRequest& request) {
  auto body = rules::json_body(request);
  if (!body || !body->is_object()) return google_error("Invalid JSON payload received. Unexpected token.");
  // Vertex AI: "The maximum number of function declarations that can be provided with the
  // request is 128." (https://cloud.google.com/vertex-ai/generative-ai/docs/model-reference/function-calling,
  // Limitations). No public report quotes its refusal at that number; the words the Gemini
  // service answers at its own limit stand in ("The GenerateContentRequest proto is invalid:\n  *
  // tools[0].function_declarations: [FIELD_INVALID] At most 512 function declarations can be
  // specified.", https://github.com/google-gemini/gemini-cli/issues/19083).
  if (const std::size_t declared = declarations_of(*body).size();
      request.path.find("/publishers/") != std::string::npos && declared > 128) {
    return google_error("The GenerateContentRequest proto is invalid:\n  * tools[0].function_declarations: "
                        "[FIELD_INVALID] At most 128 function declarations can be specified.");
  }
  if (auto refused = declarations_refusal(*body, "GenerateContentRequest.")) return refused;
  const bool declared = !declarations_of(*body).empty();
  // With a cache, the cache holds the system instruction, tools and tool settings
  // (https://ai.google.dev/api/caching#CachedContent): a request that sets them too is refused
  // (https://github.com/langchain-ai/langchain-google/issues/978, https://github.com/vercel/ai/issues/3333).
  if (member(*body, {"cachedContent", "cached_content"}) &&
      member(*body, {"systemInstruction", "system_instruction", "tools", "toolConfig", "tool_config"})) {
    return google_error(
        "CachedContent can not be used with GenerateContent request setting system_instruction, tools or "
        "tool_config.\n\nProposed fix: move those values to CachedContent from GenerateContent request.");
  }
  const std::string model = model_of(request.path);
  if (declared) {
    if (auto refused = combination_refusal(*body, model)) return refused;
  }
  if (auto refused = thought_signature_refusal(*body, model)) return refused;
  // Gemini 3.8's speech models refuse the sampling settings
  // (https://docs.cloud.google.com/gemini-enterprise-agent-platform/models/text-to-speech/migration-guide).
  if (model.find("-tts") != std::string::npos && request.path.find("/publishers/") == std::string::npos) {
    const auto config = body->find("generationConfig");
    if (config != body->end() && config->is_object() &&
        member(*config, {"temperature", "topP", "topK", "top_p", "top_k"})) {
      return google_error("Sampling parameters temperature, topP and topK are not supported by this model.");
    }
  }
  return std::nullopt;
}

std::optional<Reply> gemini_cache_refusal(const ReceivedRequest& request) {
  auto body = rules::json_body(request);
  if (!body || !body->is_object()) return google_error("Invalid JSON payload received. Unexpected token.");
  // The cache's own fields sit at the body's top (the body is the CachedContent); how the checked
  // proto's lines name them is not quoted anywhere public, so the resource's name leads them.
  // The cache's least size (https://ai.google.dev/gemini-api/docs/caching) is counted in tokens,
  // which a fake cannot count: it is not applied.
  for (const auto& [key, value] : body->items()) {
    if (!kCacheFields.contains(key)) {
      return google_error("Invalid JSON payload received. Unknown name \"" + key + "\": Cannot find field.");
    }
  }
  if (auto refused = declarations_refusal(*body, "CachedContent.")) return refused;
  // The cache names its model as "models/<model>" (or a longer resource path ending in it).
  std::string model = rules::text_member(*body, "model");
  if (auto slash = model.rfind('/'); slash != std::string::npos) model = model.substr(slash + 1);
  if (!declarations_of(*body).empty()) return combination_refusal(*body, model);
  return std::nullopt;
}

}  // namespace kestrune::fakes

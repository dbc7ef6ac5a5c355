#include "fakes/openai_rules.h"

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

// The error object every OpenAI 4xx carries (https://platform.openai.com/docs/guides/error-codes):
// a message, the type "invalid_request_error", the parameter at fault and a code, the last two
// null when none; e.g. https://github.com/modelscope/ms-agent/pull/610 quotes a whole one.
Reply openai_error(const std::string& message, const std::optional<std::string>& param,
                   const std::optional<std::string>& code) {
  Json error = {{"message", message},
                {"type", "invalid_request_error"},
                {"param", param ? Json(*param) : Json(nullptr)},
                {"code", code ? Json(*code) : Json(nullptr)}};
  return Reply::json(400, Json{{"error", error}}.dump(2));
}

// What the API answers a body that is no JSON, as https://github.com/ChatGPTNextWeb/NextChat/issues/4064
// quotes it.
Reply not_json() {
  return openai_error(
      "We could not parse the JSON body of your request. (HINT: This likely means you aren't using your HTTP "
      "library correctly. The OpenAI API expects a JSON payload, but what was sent was not valid JSON. If you have "
      "trouble figuring out how to fix this, please contact us through our help center at help.openai.com.)",
      std::nullopt, std::nullopt);
}

// A value as the service's schema validator (Python's jsonschema) prints it: None, True, 'text'
// ("[] is not of type 'object', 'boolean'", https://github.com/FoundationAgents/OpenManus/issues/1162).
std::string py_repr(const Json& value) {
  if (value.is_null()) return "None";
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_string()) return "'" + value.get<std::string>() + "'";
  if (value.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + py_repr(value[i]);
    return out + "]";
  }
  if (value.is_object()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, inner] : value.items()) {
      out += (first ? "'" : ", '") + key + "': " + py_repr(inner);
      first = false;
    }
    return out + "}";
  }
  return value.dump();
}

// A schema's place as the refusal names it: "In context=('properties', 'args')", a Python tuple.
std::string context_text(const std::vector<std::string>& path) {
  std::string out = "(";
  for (std::size_t i = 0; i < path.size(); ++i) out += (i ? ", '" : "'") + path[i] + "'";
  if (path.size() == 1) out += ",";
  return out + ")";
}

// The kind of a JSON value as "Invalid type" refusals word it.
std::string kind_of(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number()) return value.is_number_float() ? "a decimal" : "an integer";
  if (value.is_string()) return "a string";
  if (value.is_array()) return "an array";
  return "an object";
}

// The keywords strict mode supports (https://platform.openai.com/docs/guides/structured-outputs,
// "Supported schemas" and "Supported properties"); any other is refused with "'<keyword>' is not
// permitted" (as for 'default' in https://zenn.dev/nicopin/scraps/a8d8f53f5faebb).
const std::set<std::string> kStrictKeywords = {
    // every schema
    "type", "description", "title", "enum", "const", "anyOf", "$ref", "$defs", "definitions",
    // objects and arrays
    "properties", "required", "additionalProperties", "items", "minItems", "maxItems",
    // strings and numbers
    "pattern", "format", "multipleOf", "maximum", "exclusiveMaximum", "minimum", "exclusiveMinimum"};

// The refusals of one function's parameters, in the texts the validator sends:
//   "In context=('properties', 'args'), array schema missing items." — every array schema needs
//   its items (https://github.com/modelscope/ms-agent/pull/610, https://github.com/sigoden/aichat/pull/1049;
//   in a list of types the context ends in ('type', '<index>'),
//   https://github.com/tidewave-ai/tidewave_phoenix/pull/224);
// and, where the tool sets strict: true (https://platform.openai.com/docs/guides/structured-outputs,
// "additionalProperties: false must always be set in objects", "All fields must be required"):
//   "'additionalProperties' is required to be supplied and to be false."
//   (https://github.com/docker/docker-agent/pull/2168), "'required' is required to be supplied and
//   to be an array including every key in properties." (https://github.com/SamSaffron/term-llm/pull/180),
//   and only the supported keywords. A tool that leaves strict out is not held to these: Responses
//   then falls back to best-effort calling where the schema cannot be made strict
//   (https://platform.openai.com/docs/guides/function-calling, "Strict mode", as
//   https://github.com/0xPlaygrounds/rig/issues/2477 quotes it).
class ParameterWalk {
 public:
  explicit ParameterWalk(bool strict) : strict_(strict) {}
  std::optional<std::string> fault;

  void node(const Json& schema) {
    if (fault || !schema.is_object()) return;
    bool array = false;
    bool object = false;
    std::optional<std::size_t> listed_at;  // where "array" sits in a list of types
    if (const Json* type = member(schema, {"type"})) {
      if (type->is_string()) {
        array = *type == "array";
        object = *type == "object";
      } else if (type->is_array()) {
        for (std::size_t i = 0; i < type->size(); ++i) {
          if ((*type)[i] == "array") {
            array = true;
            listed_at = i;
          }
          if ((*type)[i] == "object") object = true;
        }
      }
    }
    if (array && !schema.contains("items")) {
      auto at = path_;
      if (listed_at) {
        at.push_back("type");
        at.push_back(std::to_string(*listed_at));
      }
      return fail(at, "array schema missing items.");
    }
    if (strict_) strict_rules(schema, object);
    if (fault) return;
    descend(schema, "properties", true);
    descend(schema, "$defs", true);
    descend(schema, "definitions", true);
    descend(schema, "anyOf", false);
    for (const char* key : {"items", "additionalProperties"}) {
      if (const Json* inner = member(schema, {key}); inner && inner->is_object()) {
        path_.push_back(key);
        node(*inner);
        path_.pop_back();
      }
    }
  }

 private:
  bool strict_;
  std::vector<std::string> path_;

  void fail(const std::vector<std::string>& at, const std::string& text) {
    if (!fault) fault = "In context=" + context_text(at) + ", " + text;
  }

  void strict_rules(const Json& schema, bool object) {
    for (const auto& [key, value] : schema.items()) {
      if (!kStrictKeywords.contains(key)) return fail(path_, "'" + key + "' is not permitted.");
    }
    if (!object) return;
    const Json* closed = member(schema, {"additionalProperties"});
    if (!closed || *closed != false) {
      return fail(path_, "'additionalProperties' is required to be supplied and to be false.");
    }
    const Json* properties = member(schema, {"properties"});
    const Json* required = member(schema, {"required"});
    std::set<std::string> listed;
    if (required && required->is_array()) {
      for (const auto& name : *required) {
        if (name.is_string()) listed.insert(name.get<std::string>());
      }
    }
    const std::string rule = "'required' is required to be supplied and to be an array including every key in properties.";
    if (properties && properties->is_object()) {
      for (const auto& [name, inner] : properties->items()) {
        if (!listed.contains(name)) return fail(path_, rule + " Missing '" + name + "'.");
      }
      for (const auto& name : listed) {
        if (!properties->contains(name)) return fail(path_, rule + " Extra required key '" + name + "' supplied.");
      }
    }
  }

  void descend(const Json& schema, const char* key, bool named) {
    const Json* inner = member(schema, {key});
    if (!inner) return;
    if (named && inner->is_object()) {
      for (const auto& [name, value] : inner->items()) {
        path_.push_back(key);
        path_.push_back(name);
        node(value);
        path_.pop_back();
        path_.pop_back();
      }
    } else if (!named && inner->is_array()) {
      for (std::size_t i = 0; i < inner->size(); ++i) {
        path_.push_back(key);
        path_.push_back(std::to_string(i));
        node((*inner)[i]);
        path_.pop_back();
        path_.pop_back();
      }
    }
  }
};

// What is wrong with one function's parameters, as the text after "Invalid schema for function
// '<name>': "; nothing when they pass.
std::optional<std::string> parameters_fault(const Json& parameters, bool strict) {
  // The parameters are "described as a JSON Schema object"
  // (https://platform.openai.com/docs/api-reference/responses/create): first the schema's own
  // shape, as the validator words it ("[] is not of type 'object', 'boolean'.").
  if (auto shape = rules::schema_shape_fault(parameters)) return py_repr(shape->value) + " " + shape->complaint + ".";
  // The root is an object (https://github.com/browserbase/stagehand/issues/1159) that lists its
  // properties (https://github.com/spring-projects/spring-ai/issues/4776; on Responses too,
  // https://github.com/tailcallhq/forgecode/issues/1359).
  const Json* type = member(parameters, {"type"});
  if (!type || *type != "object") {
    const std::string got = !type ? "None" : type->is_string() ? type->get<std::string>() : type->dump();
    return "schema must be a JSON Schema of 'type: \"object\"', got 'type: \"" + got + "\"'.";
  }
  // Nor may the root hold a union or a rule of its own, in these words since mid-2026
  // (https://github.com/goruck/home-generative-agent/pull/545, https://github.com/feigeCode/navop/issues/247;
  // earlier without 'const', https://github.com/nspady/google-calendar-mcp/issues/39), the type
  // being checked first (https://github.com/chatanywhere/GPT_API_free/issues/403).
  if (member(parameters, {"oneOf", "anyOf", "allOf", "enum", "const", "not"})) {
    return "schema must have type 'object' and not have 'oneOf'/'anyOf'/'allOf'/'enum'/'const'/'not' at the top level.";
  }
  if (!parameters.contains("properties")) return "In context=(), object schema missing properties.";
  ParameterWalk walk(strict);
  walk.node(parameters);
  return walk.fault;
}

const std::regex kNamePattern("^[a-zA-Z0-9_-]+$");

// One function tool: where its fields sit in the request, and the fields.
struct Function {
  std::string at;  // "tools[3]" (Responses) or "tools[3].function" (Chat Completions)
  const Json* fields;
  bool strict;
};

// The name and description rules the request validator applies before any schema is read: a
// function's name "must be a-z, A-Z, 0-9, or contain underscores and dashes, with a maximum length
// of 64" (https://platform.openai.com/docs/api-reference/chat/create), refused with "string does
// not match pattern" (https://github.com/brekkylab/ailoy/pull/109); a Chat Completions
// description is at most 1024 characters (https://github.com/getsentry/sentry-mcp/issues/106), a
// limit no public report shows on Responses, so it is not applied there.
std::optional<Reply> field_refusal(const Function& function, bool chat) {
  const std::string name_at = function.at + ".name";
  const Json* name = member(*function.fields, {"name"});
  if (!name) return openai_error("Missing required parameter: '" + name_at + "'.", name_at, "missing_required_parameter");
  if (!name->is_string()) {
    return openai_error("Invalid type for '" + name_at + "': expected a string, but got " + kind_of(*name) +
                            " instead.",
                        name_at, "invalid_type");
  }
  const std::string text = name->get<std::string>();
  const std::size_t length = rules::code_points(text);
  if (length == 0) {
    return openai_error("Invalid '" + name_at +
                            "': string too short. Expected a string with minimum length 1, but got an empty string "
                            "instead.",
                        name_at, "string_below_min_length");
  }
  if (length > 64) {
    return openai_error("Invalid '" + name_at +
                            "': string too long. Expected a string with maximum length 64, but got a string with "
                            "length " + std::to_string(length) + " instead.",
                        name_at, "string_above_max_length");
  }
  if (!std::regex_match(text, kNamePattern)) {
    return openai_error("Invalid '" + name_at +
                            "': string does not match pattern. Expected a string that matches the pattern "
                            "'^[a-zA-Z0-9_-]+$'.",
                        name_at, "invalid_value");
  }
  const std::string description_at = function.at + ".description";
  if (const Json* description = member(*function.fields, {"description"}); chat && description &&
                                                                            description->is_string()) {
    const std::size_t size = rules::code_points(description->get<std::string>());
    if (size > 1024) {
      return openai_error("Invalid '" + description_at +
                              "': string too long. Expected a string with maximum length 1024, but got a string with "
                              "length " + std::to_string(size) + " instead.",
                          description_at, "string_above_max_length");
    }
  }
  return std::nullopt;
}

// The GPT generation a model's name gives ("gpt-6.2-sol" is 6, "gpt-4o" 4); 0 for any other name.
int gpt_generation(std::string_view model) {
  if (!model.starts_with("gpt-")) return 0;
  int generation = 0;
  std::size_t at = 4;
  for (; at < model.size() && model[at] >= '0' && model[at] <= '9' && generation < 1000; ++at) {
    generation = generation * 10 + (model[at] - '0');
  }
  return at == 4 ? 0 : generation;
}

// The number after the generation's dot ("gpt-5.4-mini" is 4); 0 where the name has none.
int gpt_minor(std::string_view model) {
  if (!model.starts_with("gpt-")) return 0;
  std::size_t at = 4;
  while (at < model.size() && model[at] >= '0' && model[at] <= '9') ++at;
  if (at == 4 || at >= model.size() || model[at] != '.') return 0;
  int minor = 0;
  for (++at; at < model.size() && model[at] >= '0' && model[at] <= '9' && minor < 1000; ++at) {
    minor = minor * 10 + (model[at] - '0');
  }
  return minor;
}

bool o_series(std::string_view model) { return rules::starts_with_any(model, {"o1", "o3", "o4"}); }

// Function tools on Chat Completions meet a reasoning model's effort: GPT-5.4 and its successors
// of the fifth generation refuse them beside any reasoning_effort but "none", their default
// (https://github.com/pipecat-ai/pipecat/issues/4043, https://github.com/openai/openai-openapi/issues/541);
// the GPT-6 models take them only with reasoning_effort "none" and none of them defaults to it.
// GPT-6 Luna's page: "Chat Completions supports function calling only with `reasoning_effort` set
// to `none`", its default `medium` (https://developers.openai.com/api/docs/models/gpt-6-luna, as
// https://github.com/apache/flink-agents/issues/1462 quotes it); GPT-6.1 Terra defaults to medium
// (its model page, as https://apidog.com/blog/gpt-6-1-terra-api/ gives it); GPT-6.2 Sol and
// GPT-6.2 Astra take low to max, no "none" (https://developers.openai.com/api/docs/models); the
// GPT-6 guide sends tool calling to the Responses API
// (https://developers.openai.com/api/docs/guides/latest-model, as
// https://community.openai.com/t/migrating-to-gpt-6-1-sol-astra-three-api-changes-that-cause-errors-effort-none-sampling-params-tools-in-chat-completions/1412047
// sums it up). The refusal, as
// https://github.com/GoogleChromeLabs/webmcp-tools/issues/417 and
// https://github.com/itzcrazykns/vane/issues/1173 quote it whole, names the model and the
// parameter.
std::optional<Reply> function_tools_refusal(const Json& body) {
  const std::string model = rules::text_member(body, "model");
  const int generation = gpt_generation(model);
  const Json* effort = member(body, {"reasoning_effort"});
  const bool off = effort && *effort == "none";
  const bool refused = generation >= 6 ? !off : generation == 5 && gpt_minor(model) >= 4 && effort && !off;
  if (!refused) return std::nullopt;
  return openai_error("Function tools with reasoning_effort are not supported for " + model +
                          " in /v1/chat/completions. To use function tools, use /v1/responses or set reasoning_effort "
                          "to 'none'.",
                      "reasoning_effort", std::nullopt);
}

// OpenAI's reasoning models on Chat Completions: the o-series and GPT-5 and later take the output
// limit as max_completion_tokens and refuse max_tokens, in these words
// (https://github.com/griptape-ai/ComfyUI-Griptape/issues/312 for gpt-5,
// https://github.com/fish2018/YPrompt/issues/26 for gpt-5.1, https://github.com/koosoli/ESPHomeDesigner/issues/379
// for gpt-5.4); and the o-series, the first GPT-5 models and GPT-6 and later take no temperature but
// the default 1 (https://github.com/owndev/Open-WebUI-Functions/issues/98 for gpt-5,
// https://github.com/akitaonrails/ai-memory/issues/851 for gpt-6-luna). GPT-5.1 and its successors of
// the fifth generation take one while their reasoning is off, their default, so they are not held
// to it.
std::optional<Reply> reasoning_parameter_refusal(const Json& body) {
  const std::string model = rules::text_member(body, "model");
  const int generation = gpt_generation(model);
  if (!o_series(model) && generation < 5) return std::nullopt;
  if (member(body, {"max_tokens"})) {
    return openai_error("Unsupported parameter: 'max_tokens' is not supported with this model. Use "
                        "'max_completion_tokens' instead.",
                        "max_tokens", "unsupported_parameter");
  }
  const bool first_gpt5 = model == "gpt-5" || model.starts_with("gpt-5-");
  const Json* temperature = member(body, {"temperature"});
  if ((o_series(model) || first_gpt5 || generation >= 6) && temperature && temperature->is_number() &&
      temperature->get<double>() != 1.0) {
    return openai_error("Unsupported value: 'temperature' does not support " + temperature->dump() +
                            " with this model. Only the default (1) value is supported.",
                        "temperature", "unsupported_value");
  }
  return std::nullopt;
}

std::optional<Reply> tools_refusal(const ReceivedRequest& request, bool chat) {
  auto body = rules::json_body(request);
  if (!body) return not_json();
  if (chat) {
    if (auto refused = reasoning_parameter_refusal(*body)) return refused;
  }
  const Json* tools = member(*body, {"tools"});
  if (!tools || !tools->is_array()) return std::nullopt;
  // "A max of 128 functions are supported" (https://platform.openai.com/docs/api-reference/chat/create,
  // tools): a longer list is refused whole, on Responses too, in the validator's words
  // (https://github.com/vishalmysore/Tools4AI/issues/16 quotes the whole body,
  // https://github.com/anomalyco/opencode/issues/4909 the same on Responses).
  if (tools->size() > 128) {
    return openai_error("Invalid 'tools': array too long. Expected an array with maximum length 128, but got an array "
                        "with length " + std::to_string(tools->size()) + " instead.",
                        "tools", "array_above_max_length");
  }
  std::vector<Function> functions;
  for (std::size_t i = 0; i < tools->size(); ++i) {
    const Json& tool = (*tools)[i];
    const std::string at = "tools[" + std::to_string(i) + "]";
    if (!tool.is_object()) {
      return openai_error("Invalid type for '" + at + "': expected an object, but got " + kind_of(tool) + " instead.",
                          at, "invalid_type");
    }
    if (!tool.contains("type")) {
      return openai_error("Missing required parameter: '" + at + ".type'.", at + ".type", "missing_required_parameter");
    }
    if (tool["type"] != "function") continue;  // the built-in tools have rules of their own
    const Json* fields = &tool;
    if (chat) {
      fields = member(tool, {"function"});
      if (!fields || !fields->is_object()) {
        return openai_error("Missing required parameter: '" + at + ".function'.", at + ".function",
                            "missing_required_parameter");
      }
    }
    const Json* strict = member(*fields, {"strict"});
    functions.push_back({chat ? at + ".function" : at, fields, strict && *strict == true});
  }
  for (const auto& function : functions) {
    if (auto refused = field_refusal(function, chat)) return refused;
  }
  for (const auto& function : functions) {
    const Json* parameters = member(*function.fields, {"parameters"});
    if (!parameters) continue;  // a function of no parameters
    if (auto fault = parameters_fault(*parameters, function.strict)) {
      const std::string name = (*function.fields)["name"].get<std::string>();
      return openai_error("Invalid schema for function '" + name + "': " + *fault, function.at + ".parameters",
                          "invalid_function_parameters");
    }
  }
  if (chat && !functions.empty()) return function_tools_refusal(*body);
  return std::nullopt;
}

// A plain field of a multipart form (no file name); nothing when the form has none.
std::optional<std::string> form_field(const ReceivedRequest& request, std::string_view name) {
  for (const auto& part : request.files) {
    if (part.name == name && part.filename.empty()) return part.content;
  }
  return std::nullopt;
}

// The formats OpenAI's GPT transcription models answer in. The audio reference
// (https://developers.openai.com/api/reference/typescript/resources/audio/, AudioResponseFormat)
// lists json, text, srt, verbose_json, vtt and diarized_json and gives these models json; the
// service takes text from them too and refuses every other format in these words
// ("... Use 'json' or 'text' instead.", https://github.com/openai/openai-dotnet/issues/401 for
// gpt-4o-transcribe, the whole body in https://github.com/zachlatta/freeflow/pull/218). The
// migration guide sends files to gpt-transcribe asking for json and keeps timestamps to
// whisper-1, which takes all five of its formats
// (https://developers.openai.com/cookbook/examples/migrating_from_whisper_to_gpt_transcribe). The
// diarizing model has formats of its own, held to no rule here.
bool text_only_transcriber(std::string_view model) {
  if (model.find("diarize") != std::string_view::npos) return false;
  return rules::starts_with_any(model, {"gpt-transcribe", "gpt-4o-transcribe", "gpt-4o-mini-transcribe"});
}

}  // namespace

std::optional<Reply> openai_transcription_refusal(const ReceivedRequest& request) {
  const std::string model = form_field(request, "model").value_or("");
  if (!text_only_transcriber(model)) return std::nullopt;
  const std::string format = form_field(request, "response_format").value_or("json");  // the default
  if (format == "json" || format == "text") return std::nullopt;
  return openai_error("response_format '" + format + "' is not compatible with model '" + model +
                          "'. Use 'json' or 'text' instead.",
                      "response_format", "unsupported_value");
}

std::optional<Reply> openai_responses_refusal(const ReceivedRequest& request) { return tools_refusal(request, false); }

std::optional<Reply> openai_chat_completions_refusal(const ReceivedRequest& request) {
  return tools_refusal(request, true);
}

}  // namespace kestrune::fakes

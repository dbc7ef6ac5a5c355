#include "commands/conformance/argument_samples.h"


namespace kestrune::testing {
namespace {

using records::EnumDecl;
using records::RecordDecl;
using records::Tagging;
using records::TypeOps;
using records::TypeShape;
using records::VariantDecl;
using Kind = TypeShape::Kind;

// Past this many nested containers an optional is null and a list or map empty.
constexpr int kDeepest = 6;

std::optional<TypeShape> shape_of(const TypeOps* ops) {
  if (!ops || !ops->shape) return std::nullopt;
  return ops->shape();
}

nlohmann::json sample_at(const TypeOps* ops, const SampleTexts& texts, int depth);

nlohmann::json fields_object(const RecordDecl& decl, const SampleTexts& texts, int depth) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& field : decl.fields) out[std::string(field.key)] = sample_at(field.ops, texts, depth + 1);
  return out;
}

// A unit variant where there is one, so a sample carries no more than it must.
const VariantDecl* chosen_variant(const EnumDecl& decl) {
  for (const auto& variant : decl.variants)
    if (variant.data == VariantDecl::Data::unit) return &variant;
  return decl.variants.empty() ? nullptr : &decl.variants.front();
}

nlohmann::json variant_data(const VariantDecl& variant, const SampleTexts& texts, int depth) {
  switch (variant.data) {
    case VariantDecl::Data::unit: return nullptr;
    case VariantDecl::Data::fields: return fields_object(variant.fields, texts, depth);
    case VariantDecl::Data::value: return sample_at(variant.value, texts, depth + 1);
  }
  return nullptr;
}

nlohmann::json enum_sample(const EnumDecl& decl, const SampleTexts& texts, int depth) {
  const VariantDecl* variant = chosen_variant(decl);
  if (!variant) return nullptr;
  switch (decl.tagging) {
    case Tagging::named:
      if (variant->data == VariantDecl::Data::unit) return variant->json_name;
      return nlohmann::json{{variant->json_name, variant_data(*variant, texts, depth)}};
    case Tagging::internal: {
      nlohmann::json out = variant->data == VariantDecl::Data::fields ? fields_object(variant->fields, texts, depth)
                           : variant->record ? fields_object(*variant->record(), texts, depth)
                                             : nlohmann::json::object();
      out[decl.tag_key] = variant->json_name;
      return out;
    }
    case Tagging::adjacent: {
      nlohmann::json out{{decl.tag_key, variant->json_name}};
      if (variant->data != VariantDecl::Data::unit) out[decl.content_key] = variant_data(*variant, texts, depth);
      return out;
    }
    case Tagging::untagged: return variant_data(*variant, texts, depth);
  }
  return nullptr;
}

nlohmann::json sample_at(const TypeOps* ops, const SampleTexts& texts, int depth) {
  auto shape = shape_of(ops);
  if (!shape) return nullptr;
  const bool deep = depth > kDeepest;
  switch (shape->kind) {
    case Kind::unknown: return nullptr;
    case Kind::boolean: return true;
    case Kind::integer: return 1;
    case Kind::floating: return 0.5;
    case Kind::string:
    case Kind::path: return texts.text;
    case Kind::json: return nlohmann::json::object();
    case Kind::optional: return deep ? nlohmann::json(nullptr) : sample_at(shape->element, texts, depth + 1);
    case Kind::list: {
      nlohmann::json out = nlohmann::json::array();
      const std::size_t count = shape->length != 0 ? shape->length : (deep ? 0 : 1);
      for (std::size_t i = 0; i < count; ++i) out.push_back(sample_at(shape->element, texts, depth + 1));
      return out;
    }
    case Kind::map: {
      nlohmann::json out = nlohmann::json::object();
      if (!deep) out["key"] = sample_at(shape->element, texts, depth + 1);
      return out;
    }
    case Kind::record: return fields_object(*shape->record(), texts, depth);
    case Kind::enumeration: return enum_sample(*shape->enumeration(), texts, depth);
  }
  return nullptr;
}

}  // namespace

nlohmann::json sample_value(const TypeOps* ops, const SampleTexts& texts) { return sample_at(ops, texts, 0); }

std::optional<std::string> expectation(const TypeOps* ops) {
  auto shape = shape_of(ops);
  if (!shape) return std::nullopt;
  switch (shape->kind) {
    case Kind::unknown:
    case Kind::json: return std::nullopt;
    case Kind::boolean: return "a boolean";
    case Kind::integer:
    case Kind::floating: return std::string(shape->number);
    case Kind::string:
    case Kind::path: return "a string";
    case Kind::optional: return expectation(shape->element);
    case Kind::list:
      return shape->length == 0 ? std::string("a sequence") : "an array of length " + std::to_string(shape->length);
    case Kind::map: return "a map";
    case Kind::record: return shape->record()->expectation;
    case Kind::enumeration: {
      const EnumDecl& decl = *shape->enumeration();
      return decl.tagging == Tagging::named ? std::string("string or map") : decl.expectation;
    }
  }
  return std::nullopt;
}

std::optional<IllTyped> ill_typed(const TypeOps* ops) {
  auto expected = expectation(ops);
  if (!expected) return std::nullopt;
  // A boolean for every type but a boolean, which is given a string.
  const bool is_flag = *expected == "a boolean";
  const std::string found = is_flag ? "string \"x\"" : "boolean `true`";
  return IllTyped{is_flag ? nlohmann::json("x") : nlohmann::json(true),
                  "invalid type: " + found + ", expected " + *expected};
}

bool takes_null(const TypeOps* ops) {
  auto shape = shape_of(ops);
  return !shape || shape->kind == Kind::optional || shape->kind == Kind::json || shape->kind == Kind::unknown;
}

const RecordDecl* record_of(const TypeOps* ops) {
  auto shape = shape_of(ops);
  if (!shape) return nullptr;
  if (shape->kind == Kind::optional) return record_of(shape->element);
  return shape->kind == Kind::record ? shape->record() : nullptr;
}

nlohmann::json sample_array_form(const RecordDecl& decl, const SampleTexts& texts) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& field : decl.fields) out.push_back(sample_at(field.ops, texts, 1));
  return out;
}

const RecordDecl* argument_record(const shell::CommandEntry& entry) {
  if (!entry.command || !entry.command->types.args) return nullptr;
  return record_of(entry.command->types.args());
}

nlohmann::json sample_arguments(const shell::CommandEntry& entry, const SampleTexts& texts) {
  nlohmann::json out = nlohmann::json::object();
  if (const RecordDecl* decl = argument_record(entry)) out = fields_object(*decl, texts, 0);
  if (entry.command && !entry.command->types.channel.empty())
    out[std::string(entry.command->types.channel)] = "__CHANNEL__:1";
  return out;
}

}  // namespace kestrune::testing

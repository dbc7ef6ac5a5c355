#pragma once
// Argument payloads made from the command table's own declarations (the ones the page's types
// are written from): a value each declared type accepts, one it refuses with the decoder's
// exact text, and a record's array form. The conformance tests and the records benchmark walk
// every command with them, so no command's arguments are copied out by hand.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/schema.h"
#include "shell/command.h"

namespace kestrune::testing {

// What text a sample puts where a string or path goes.
struct SampleTexts {
  std::string text = "sample";
};

// A JSON value every decoder of `ops` accepts; each optional holds a value, each list and map
// one element (empty past a few levels, so self-holding types end).
nlohmann::json sample_value(const records::TypeOps* ops, const SampleTexts& texts = {});

// A value of the wrong JSON kind for `ops`, and the decoder's text for it from a parsed value.
struct IllTyped {
  nlohmann::json value;
  std::string fault;
};
// None for a type that takes any JSON value or describes nothing.
std::optional<IllTyped> ill_typed(const records::TypeOps* ops);

// The decoder's words for what `ops` takes ("a string", "u32", "struct ChatRequest"); none for a
// type that takes any JSON value or describes nothing.
std::optional<std::string> expectation(const records::TypeOps* ops);

// Whether null is one of the values `ops` takes.
bool takes_null(const records::TypeOps* ops);

// The declared record a field holds, itself or inside an optional; null for any other type.
const records::RecordDecl* record_of(const records::TypeOps* ops);

// The record's fields' samples in declared order, without keys.
nlohmann::json sample_array_form(const records::RecordDecl& decl, const SampleTexts& texts = {});

// The declared argument record of a command, or null when it reads none.
const records::RecordDecl* argument_record(const shell::CommandEntry& entry);

// Every field of the command's argument record under its key with its sample, and its page
// channel when it takes one.
nlohmann::json sample_arguments(const shell::CommandEntry& entry, const SampleTexts& texts = {});

}  // namespace kestrune::testing

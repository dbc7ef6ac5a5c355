/*
 * Declares small types, each paired with a describe() overload that gives its JSON names, field
 * rules and tagging, and two templates that decode an input and write the result back. The
 * parameter For<T> ties a declaration to its type, and `r` or `e` builds it. Field order in a
 * declaration matters as well as the keys, since records can also be read from arrays by position.
 * The names given to describe() often differ from the C++ ones, and they are the names that error
 * messages show.
 */
#pragma once
// Records and enums shared by the records tests, and helpers that run one input through both
// the text path and the parsed-value path.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/records.h"

namespace kestrune::records::testing {

// Three required integers.
struct Abc {
  std::uint64_t a = 0, b = 0, c = 0;
  bool operator==(const Abc&) const = default;
};
inline auto describe(For<Abc> r) {
  return r.record("Abc", r.required("a", &Abc::a), r.required("b", &Abc::b), r.required("c", &Abc::c));
}

// Every presence rule, in the order: required, optional, optional, defaulted, required.
struct Presence5 {
  std::string p;
  std::optional<std::string> q;
  std::optional<std::uint32_t> r;
  std::uint32_t s = 7;
  bool t = false;
  bool operator==(const Presence5&) const = default;
};
inline auto describe(For<Presence5> r) {
  return r.record("Presence5", r.required("p", &Presence5::p), r.optional("q", &Presence5::q),
                  r.optional("r", &Presence5::r), r.defaulted("s", &Presence5::s), r.required("t", &Presence5::t));
}

// Optional fields absent by default, an explicit default and a key left out when absent.
struct Defaults {
  std::optional<std::string> name;
  std::string model;
  std::vector<std::string> tags;
  std::optional<double> temperature;
  bool operator==(const Defaults&) const = default;
};
// The declared default "gpt" is separate from the member's own initial value, an empty string, so
// a default-constructed Defaults is not what a missing `model` gives.
inline auto describe(For<Defaults> r) {
  return r.record("Defaults", r.defaulted("name", &Defaults::name), r.defaulted("model", &Defaults::model, "gpt"),
                  r.defaulted("tags", &Defaults::tags), r.omitted("temperature", &Defaults::temperature));
}

struct One {
  std::string only;
  bool operator==(const One&) const = default;
};
inline auto describe(For<One> r) { return r.record("One", r.required("only", &One::only)); }

struct Strict {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  bool operator==(const Strict&) const = default;
};
inline auto describe(For<Strict> r) {
  return r.record("Strict", r.defaulted("a", &Strict::a), r.defaulted("b", &Strict::b)).reject_unknown_keys();
}

struct Empty {
  bool operator==(const Empty&) const = default;
};
// With no fields declared, every key of an object is an unknown one.
inline auto describe(For<Empty> r) { return r.record("Empty").reject_unknown_keys(); }

struct Aliased {
  std::uint32_t max_tokens = 0;
  bool operator==(const Aliased&) const = default;
};
inline auto describe(For<Aliased> r) {
  return r.record("Aliased", r.defaulted("maxTokens", &Aliased::max_tokens).alias("max_tokens"));
}

enum class Difficulty { easy, medium, hard };
// The order of this list is the order in which an unknown-variant error names the choices.
inline auto describe(For<Difficulty> e) {
  return e.named("TaskDifficulty", {{Difficulty::easy, "easy"}, {Difficulty::medium, "medium"}, {Difficulty::hard, "hard"}});
}

enum class ArenaMode { race, isolation };
inline auto describe(For<ArenaMode> e) {
  return e.named("ArenaMode", {{ArenaMode::race, "race"}, {ArenaMode::isolation, "isolation"}});
}

enum class Lonely { only };
inline auto describe(For<Lonely> e) { return e.named("Lonely", {{Lonely::only, "only"}}); }

enum class Nothing {};
// The empty list leaves no name that could be accepted, which gives the error without any choices.
inline auto describe(For<Nothing> e) { return e.named("Nothing", {}); }

// Variants without data still need a type each, because a unit is tied to its alternative by type.
// With no members, two values of such a type are equal.
struct Retry {
  bool operator==(const Retry&) const = default;
};
struct Skip {
  bool operator==(const Skip&) const = default;
};
struct Abort {
  bool operator==(const Abort&) const = default;
};
struct FallbackModel {
  std::string model;
  bool operator==(const FallbackModel&) const = default;
};
// Deriving from std::variant makes a distinct type for describe() to be overloaded on; Message and
// Either hold the same alternatives, so as aliases they would be one type with two declarations.
// The inherited constructors let an alternative be passed directly, and a default-constructed
// value holds the first one.
struct FailureStrategy : std::variant<Retry, Skip, Abort, FallbackModel> {
  using variant::variant;
};
// fields() takes two names: "FallbackModel" appears in errors as `FailureStrategy::FallbackModel`,
// and "fallback_model" is the tag in the JSON.
inline auto describe(For<FailureStrategy> e) {
  return e.internally_tagged("FailureStrategy", "type", e.unit<Retry>("retry"), e.unit<Skip>("skip"),
                             e.unit<Abort>("abort"),
                             e.fields<FallbackModel>("FallbackModel", "fallback_model",
                                                     e.required("model", &FallbackModel::model)));
}

// A variant whose data is a record declared on its own.
enum class Runtime { docker, podman };
inline auto describe(For<Runtime> e) {
  return e.named("ContainerRuntime", {{Runtime::docker, "docker"}, {Runtime::podman, "podman"}});
}
struct ContainerBackend {
  Runtime backend = Runtime::docker;
  std::string container_name;
  bool operator==(const ContainerBackend&) const = default;
};
inline auto describe(For<ContainerBackend> r) {
  return r.record("ContainerBackendConfig", r.required("backend", &ContainerBackend::backend),
                  r.required("containerName", &ContainerBackend::container_name));
}
struct VmBackend {
  std::uint32_t guest_cid = 0;
  bool operator==(const VmBackend&) const = default;
};
inline auto describe(For<VmBackend> r) {
  return r.record("FirecrackerBackendConfig", r.required("guestCid", &VmBackend::guest_cid));
}
struct Backend : std::variant<ContainerBackend, VmBackend> {
  using variant::variant;
};
// The fields of each record are written beside `type`, not under a key of their own, so the
// variants here hold records rather than plain values.
inline auto describe(For<Backend> e) {
  return e.internally_tagged("SandboxBackendConfig", "type", e.value<ContainerBackend>("container"),
                             e.value<VmBackend>("firecracker"));
}

// Gives the enum a value around it, so that tests can check where its errors are placed. The
// defaulted comparison works because std::variant's own accepts a class derived from it.
struct Phase {
  std::string name;
  FailureStrategy on_failure;
  bool operator==(const Phase&) const = default;
};
inline auto describe(For<Phase> r) {
  return r.record("Phase", r.required("name", &Phase::name), r.required("onFailure", &Phase::on_failure));
}

// Adjacently tagged, as the pairing protocol's messages are.
struct Task {
  std::string id;
  std::optional<std::string> prompt;
  bool operator==(const Task&) const = default;
};
inline auto describe(For<Task> r) {
  return r.record("AgentTask", r.required("id", &Task::id), r.optional("prompt", &Task::prompt));
}
struct Event {
  std::string text;
  bool operator==(const Event&) const = default;
};
inline auto describe(For<Event> r) { return r.record("AgentEvent", r.required("text", &Event::text)); }
struct Ping {
  bool operator==(const Ping&) const = default;
};
struct Message : std::variant<Task, Event, Ping> {
  using variant::variant;
};
// The tag "Task" and the record name "AgentTask" are kept apart: the first selects the variant,
// the second appears in errors about its data, and `AgentTask` as a tag is refused.
inline auto describe(For<Message> e) {
  return e.adjacently_tagged("AgentMessage", "type", "data", e.value<Task>("Task"), e.value<Event>("Event"),
                             e.unit<Ping>("Ping"));
}

// Untagged: each variant by its own keys, as an event written by two roads is.
struct Either : std::variant<Task, Event, Ping> {
  using variant::variant;
};
// The order decides which variant wins when several fit. With the second ahead of the first,
// `{"text":"hi","id":"2"}` would be read as an Event and lose its `id`.
inline auto describe(For<Either> e) {
  return e.untagged("Either", e.value<Task>("Task"), e.value<Event>("Event"), e.unit<Ping>("Ping"));
}

// Named enum whose variants carry data.
struct Point {
  std::int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Shape : std::variant<Retry, Point, std::string> {
  using variant::variant;
};
// The three ways a named variant can be declared: no data, fields listed in place, and a single
// value, here a plain string.
inline auto describe(For<Shape> e) {
  return e.named("Shape", e.unit<Retry>("none"), e.fields<Point>("Point", "point", e.required("x", &Point::x),
                                                                 e.required("y", &Point::y)),
                 e.value<std::string>("label"));
}

// The outcome of decoding `input` as T: "ok " and the value written compactly, or the error text.
template <class T>
std::string text_outcome(std::string_view input) {
  // Writing the decoded value back turns the result into text that can be compared and shows
  // defaults and dropped keys, so `["skip"]` gives `ok {"type":"skip"}`.
  auto decoded = from_text<T>(input);
  return decoded ? "ok " + to_text(*decoded) : decoded.error();
}

// The same through nlohmann's parser and the parsed-value path.
template <class T>
std::string value_outcome(std::string_view input) {
  // This parser throws on malformed text, so the input must be valid JSON. It also sorts object
  // keys and merges repeated ones, so from_json does not see the order or the duplicates of the
  // input.
  auto parsed = nlohmann::json::parse(input);
  auto decoded = from_json<T>(parsed);
  return decoded ? "ok " + to_text(*decoded) : decoded.error();
}

}  // namespace kestrune::records::testing

#pragma once
// Built-in constants are parsed at start (patterns, the version, the development address).
// They always parse; if one ever did not, building the shell context stops with this text.

#include <expected>
#include <stdexcept>
#include <string>

namespace kestrune::config {

struct ContextBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class T>
T unwrap(std::expected<T, std::string> value) {
  if (!value) {
    throw ContextBuildError("called `Result::unwrap()` on an `Err` value: " + value.error());
  }
  return std::move(*value);
}

}  // namespace kestrune::config

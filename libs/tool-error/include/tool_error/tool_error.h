#pragma once
// The error value of the toolkit libraries. The kind's prefix is put in front of the message only
// when the error is shown (`display`), so callers that match on the message see it bare.

#include <cstdint>
#include <expected>
#include <string>

namespace tool_error {

enum class ToolErrorKind : std::uint8_t {
  InvalidInput,
  Network,
  Parse,
  Timeout,
  RateLimited,
  NotFound,
  PermissionDenied,
  Internal,
  ExecutionFailed,
};

struct ToolError {
  ToolErrorKind kind = ToolErrorKind::Internal;
  std::string message;          // every kind but Timeout
  std::uint64_t timeout_ms = 0;  // Timeout only

  static ToolError invalid_input(std::string message) { return {ToolErrorKind::InvalidInput, std::move(message)}; }
  static ToolError network(std::string message) { return {ToolErrorKind::Network, std::move(message)}; }
  static ToolError parse(std::string message) { return {ToolErrorKind::Parse, std::move(message)}; }
  static ToolError timeout(std::uint64_t ms) { return {ToolErrorKind::Timeout, {}, ms}; }
  static ToolError rate_limited(std::string message) { return {ToolErrorKind::RateLimited, std::move(message)}; }
  static ToolError not_found(std::string message) { return {ToolErrorKind::NotFound, std::move(message)}; }
  static ToolError permission_denied(std::string message) {
    return {ToolErrorKind::PermissionDenied, std::move(message)};
  }
  static ToolError internal(std::string message) { return {ToolErrorKind::Internal, std::move(message)}; }
  static ToolError execution_failed(std::string message) {
    return {ToolErrorKind::ExecutionFailed, std::move(message)};
  }

  // "Invalid input: …", "Timeout after 500ms", …
  std::string display() const;
  bool operator==(const ToolError&) const = default;
};

template <typename T>
using ToolResult = std::expected<T, ToolError>;

}  // namespace tool_error

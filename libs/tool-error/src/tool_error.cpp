/*
 * Turns an error value into its shown text, choosing the prefix by kind and leaving the stored
 * message unchanged.
 */
#include "tool_error/tool_error.h"

namespace tool_error {

std::string ToolError::display() const {
  switch (kind) {
    case ToolErrorKind::InvalidInput: return "Invalid input: " + message;
    case ToolErrorKind::Network: return "Network error: " + message;
    case ToolErrorKind::Parse: return "Parse error: " + message;
    // This kind ignores the message: timeout(500) gives "Timeout after 500ms".
    case ToolErrorKind::Timeout: return "Timeout after " + std::to_string(timeout_ms) + "ms";
    case ToolErrorKind::RateLimited: return "Rate limited: " + message;
    case ToolErrorKind::NotFound: return "Not found: " + message;
    case ToolErrorKind::PermissionDenied: return "Permission denied: " + message;
    case ToolErrorKind::Internal: return "Internal error: " + message;
    case ToolErrorKind::ExecutionFailed: return "Execution failed: " + message;
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return message;
}

}  // namespace tool_error

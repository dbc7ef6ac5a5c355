#pragma once
// The approval mode and the user's two kinds of answer, as the page sends them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::state {

enum class PermissionMode : std::uint8_t { standard, trust_session, skip_all };
inline auto describe(records::For<PermissionMode> e) {
  return e.named("PermissionMode", {{PermissionMode::standard, "standard"},
                                    {PermissionMode::trust_session, "trust_session"},
                                    {PermissionMode::skip_all, "skip_all"}});
}
// Exact, case-sensitive.
std::optional<PermissionMode> parse_permission_mode(std::string_view text);

struct PermissionResponse {
  std::string request_id;
  bool approved = false;
  bool remember = false;
  // The run the answered question is of, as the question said; picks among open questions that
  // share an identifier.
  std::optional<std::string> run_id;
};
inline auto describe(records::For<PermissionResponse> r) {
  return r.record("PermissionResponse", r.required("requestId", &PermissionResponse::request_id),
                  r.required("approved", &PermissionResponse::approved),
                  r.required("remember", &PermissionResponse::remember),
                  r.omitted("runId", &PermissionResponse::run_id));
}

struct PseudoBatchResponse {
  std::string batch_id;
  bool approved = false;
  std::optional<std::vector<records::usize>> approved_indices;
  std::optional<std::string> run_id;
};
inline auto describe(records::For<PseudoBatchResponse> r) {
  return r.record("PseudoBatchResponse", r.required("batchId", &PseudoBatchResponse::batch_id),
                  r.required("approved", &PseudoBatchResponse::approved),
                  r.optional("approvedIndices", &PseudoBatchResponse::approved_indices),
                  r.omitted("runId", &PseudoBatchResponse::run_id));
}

}  // namespace kestrune::state

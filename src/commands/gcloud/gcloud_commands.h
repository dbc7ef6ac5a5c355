#pragma once
// The Google Cloud project that the Vertex AI features use, and the gcloud tool's sign-in and
// status. Every gcloud run is a child process with an argument vector and a time-out.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::gcloud {

struct GcloudStatus {
  bool authenticated = false;
  std::optional<std::string> account;
  std::optional<std::string> project;
  bool token_available = false;
  std::optional<std::string> error;
};

inline auto describe(records::For<GcloudStatus> r) {
  return r.record("GcloudStatus", r.required("authenticated", &GcloudStatus::authenticated),
                  r.optional("account", &GcloudStatus::account), r.optional("project", &GcloudStatus::project),
                  r.required("tokenAvailable", &GcloudStatus::token_available),
                  r.optional("error", &GcloudStatus::error));
}

// How long each kind of gcloud run may take before it is killed.
struct GcloudTimeouts {
  std::chrono::milliseconds config = std::chrono::seconds(60);   // config set / get-value, which
  std::chrono::milliseconds token = std::chrono::seconds(60);    // print-access-token may refresh online
  std::chrono::milliseconds sign_in = std::chrono::minutes(10);  // the user works in the browser
};

// Checks the id, runs `gcloud config set project <id>` and, once the tool accepted it, stores
// the id in `gcp_project_id`. "Active project set to: {}".
std::expected<std::string, std::string> set_gcloud_project(state::AppState& state, const std::string& project_id,
                                                           const GcloudTimeouts& timeouts = {});

// Runs `gcloud auth login`; after it succeeds, starts `gcloud auth application-default login`
// without waiting for it.
std::expected<std::string, std::string> launch_gcloud_login(const GcloudTimeouts& timeouts = {});

std::expected<GcloudStatus, std::string> check_gcloud_status(const GcloudTimeouts& timeouts = {});

// A project id the tool can take as a plain value: lower-case letters, digits, '-', '.' and
// ':' (domain-scoped ids), starting with a letter or digit, so it can never read as an option.
bool is_valid_project_id(std::string_view project_id);

}  // namespace kestrune::commands::gcloud

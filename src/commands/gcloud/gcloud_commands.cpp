#include "commands/gcloud/gcloud_commands.h"

#include <spdlog/spdlog.h>

#include <vector>

#include "base/google_cloud_names.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "process/child_process.h"
#include "process/secret_env.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::gcloud {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::gcloud";
constexpr const char* kNotFound = "gcloud CLI not found. Install from: https://cloud.google.com/sdk/docs/install";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

std::string seconds_text(std::chrono::milliseconds timeout) {
  if (timeout.count() % 1000 != 0) return std::to_string(timeout.count()) + " ms";
  return std::to_string(timeout.count() / 1000) + " seconds";
}

// Runs the program on the blocking pool and waits for it there, not on a worker.
std::expected<process::RunResult, std::string> run(std::string program, std::vector<std::string> args,
                                                   std::chrono::milliseconds timeout) {
  return runtime::spawn_blocking_with_result([program = std::move(program), args = std::move(args), timeout] {
           process::RunOptions options;
           options.timeout = timeout;
           if (program == "gcloud") process::with_gcloud_settings(options);
           return process::run(program, args, options);
         })
      .get();
}

// The value a get-value run printed: absent on a failed run, an empty text or "(unset)".
std::optional<std::string> config_value(const process::RunResult& result) {
  if (!result.succeeded()) return std::nullopt;
  const std::string text = base::to_utf8_lossy(result.out.bytes);
  const std::string_view trimmed = base::trim_whitespace(text);
  if (trimmed.empty() || trimmed == "(unset)") return std::nullopt;
  return std::string(trimmed);
}

// A run that exceeded its time is reported like one that could not be awaited.
std::expected<process::RunResult, std::string> finished(std::expected<process::RunResult, std::string> run,
                                                        std::chrono::milliseconds timeout) {
  if (run && run->ending == process::Ending::TimedOut) {
    return std::unexpected("gcloud did not finish within " + seconds_text(timeout));
  }
  return run;
}

}  // namespace

bool is_valid_project_id(std::string_view id) { return base::is_valid_gcp_project_id(id); }

std::expected<std::string, std::string> set_gcloud_project(state::AppState& state, const std::string& project_id,
                                                           const GcloudTimeouts& timeouts) {
  if (!is_valid_project_id(project_id)) {
    return std::unexpected("Failed to set project: '" + project_id +
                           "' is not a Google Cloud project id (lower-case letters, digits, '-', '.' and ':', "
                           "starting with a letter or digit)");
  }
  log()->info("Setting gcloud project to: {}", project_id);
  auto result = finished(run("gcloud", {"config", "set", "project", project_id}, timeouts.config), timeouts.config);
  if (!result) return std::unexpected("Failed to set project: " + result.error());
  if (!result->succeeded())
    return std::unexpected("Failed to set project: " + process::without_logins(base::to_utf8_lossy(result->err.bytes)));
  state.gcp_project_id->set(project_id);
  log()->info("Project set to: {}", project_id);
  return "Active project set to: " + project_id;
}

std::expected<std::string, std::string> launch_gcloud_login(const GcloudTimeouts& timeouts) {
  log()->info("Launching gcloud authentication");
  auto result = run("gcloud", {"auth", "login"}, timeouts.sign_in);
  if (!result) return std::unexpected("Failed to launch gcloud auth: " + result.error());
  if (result->ending == process::Ending::TimedOut) {
    return std::unexpected("gcloud auth failed: no answer within " + seconds_text(timeouts.sign_in));
  }
  if (!result->succeeded()) return std::unexpected(std::string("Authentication failed or was cancelled"));

  // The application-default credentials are signed in on the side; nobody waits for them.
  runtime::spawn(
      [timeout = timeouts.sign_in] {
        process::RunOptions options;
        options.timeout = timeout;
        process::with_gcloud_settings(options);
        auto adc = process::run("gcloud", std::vector<std::string>{"auth", "application-default", "login"}, options);
        if (!adc) log()->info("gcloud application-default login did not start: {}", adc.error());
      },
      "gcloud application-default login");
  log()->info("gcloud authentication completed");
  return std::string("Authentication successful! You can now use Vertex AI.");
}

std::expected<GcloudStatus, std::string> check_gcloud_status(const GcloudTimeouts& timeouts) {
  log()->info("Checking gcloud authentication status");
  auto which = run("which", {"gcloud"}, timeouts.config);
  if (!which || !which->succeeded()) {
    GcloudStatus missing;
    missing.error = kNotFound;
    return missing;
  }

  auto account_run = finished(run("gcloud", {"config", "get-value", "account"}, timeouts.config), timeouts.config);
  if (!account_run) return std::unexpected("Failed to get account: " + account_run.error());
  auto project_run = finished(run("gcloud", {"config", "get-value", "project"}, timeouts.config), timeouts.config);
  if (!project_run) return std::unexpected("Failed to get project: " + project_run.error());
  auto token_run = finished(run("gcloud", {"auth", "print-access-token"}, timeouts.token), timeouts.token);
  if (!token_run) return std::unexpected("Failed to get token: " + token_run.error());

  GcloudStatus status;
  status.account = config_value(*account_run);
  status.project = config_value(*project_run);
  // The token itself is dropped here: it is neither logged nor returned.
  status.token_available = token_run->succeeded() && !base::trim_whitespace(token_run->out.bytes).empty();
  status.authenticated = status.account.has_value() && status.token_available;
  if (!status.authenticated) {
    status.error = status.account ? "Token expired. Click Sign In to re-authenticate."
                                  : "Not authenticated. Click Sign In to authenticate with Google Cloud.";
  }
  return status;
}

}  // namespace kestrune::commands::gcloud

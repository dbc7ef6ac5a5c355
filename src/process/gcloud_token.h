#pragma once
// The access token `gcloud auth print-access-token` prints, for the Vertex AI roads. Each caller
// words a failure its own way, so the failure says which step went wrong and keeps what the
// run reported.

#include <chrono>
#include <expected>
#include <string>

#include "process/child_process.h"

namespace kestrune::process {

struct GcloudTokenFailure {
  enum class Step {
    Start,   // the program did not start; `start_error` says why
    Run,     // it ran and did not succeed; `exited`, `ending` and `error_output` say how
    Output,  // it succeeded but printed something that is not UTF-8
  };
  Step step = Step::Start;
  std::string start_error;
  bool exited = false;        // it ended by itself (with a non-zero status)
  std::string ending;         // RunResult::describe(): "exit status 1", "timed out", ...
  std::string error_output;   // its standard error, invalid UTF-8 replaced

  // The error output when it ended by itself, else how it ended (a hung or killed run has no
  // error text of its own).
  const std::string& why() const { return exited ? error_output : ending; }
};

// Runs `program auth print-access-token` with the time-out and returns what it printed, white
// space trimmed (possibly empty).
std::expected<std::string, GcloudTokenFailure> gcloud_access_token(const std::string& program,
                                                                   std::chrono::milliseconds timeout = kDefaultTimeout);

}  // namespace kestrune::process

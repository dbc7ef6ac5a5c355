#include "process/gcloud_token.h"

#include <vector>

#include "base/utf8.h"
#include "process/secret_env.h"

namespace kestrune::process {

std::expected<std::string, GcloudTokenFailure> gcloud_access_token(const std::string& program,
                                                                   std::chrono::milliseconds timeout) {
  RunOptions options;
  options.timeout = timeout;
  with_gcloud_settings(options);
  const std::vector<std::string> args{"auth", "print-access-token"};
  auto ran = run(program, args, options);
  GcloudTokenFailure failure;
  if (!ran) {
    failure.start_error = std::move(ran.error());
    return std::unexpected(std::move(failure));
  }
  if (!ran->succeeded()) {
    failure.step = GcloudTokenFailure::Step::Run;
    failure.exited = ran->ending == Ending::Exited;
    failure.ending = ran->describe();
    failure.error_output = without_logins(base::to_utf8_lossy(ran->err.bytes));
    return std::unexpected(std::move(failure));
  }
  if (!base::is_valid_utf8(ran->out.bytes)) {
    failure.step = GcloudTokenFailure::Step::Output;
    return std::unexpected(std::move(failure));
  }
  return std::string(base::trim_whitespace(ran->out.bytes));
}

}  // namespace kestrune::process

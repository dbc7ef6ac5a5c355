/*
 * Failures to run travel back as an empty optional: start_probe moves its description into a
 * closure for the blocking pool, where probe_tool_version calls run_and_capture and parses only
 * text that came back non-empty.
 */
#include "process/background_jobs.h"

#include "base/utf8.h"
#include "runtime/task_pool.h"

namespace kestrune::process {

std::optional<std::string> run_and_capture(std::string_view program, const std::vector<std::string>& args,
                                           std::chrono::milliseconds timeout) {
  RunOptions options;
  options.timeout = timeout;
  options.output_cap = kProbeOutputCap;
  auto ran = run(program, args, options);
  if (!ran || !ran->succeeded()) return std::nullopt;
  std::string text(base::trim_whitespace(base::to_utf8_lossy(ran->out.bytes)));
  if (text.empty()) return std::nullopt;
  return text;
}

ProbeResult probe_tool_version(const ProbeDescription& probe) {
  auto output = run_and_capture(probe.program, probe.args, probe.timeout);
  if (!output) return std::nullopt;
  // Without a parse rule the whole trimmed output becomes the version, further lines included.
  return InstalledTool{probe.display_name, probe.parse ? probe.parse(*output) : *output};
}

std::future<ProbeResult> start_probe(ProbeDescription probe) {
  return runtime::spawn_blocking_with_result(
      [probe = std::move(probe)] { return probe_tool_version(probe); });
}

}  // namespace kestrune::process

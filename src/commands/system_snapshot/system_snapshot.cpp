#include "commands/system_snapshot/system_snapshot.h"

#include <cstdlib>
#include <exception>

#include "commands/system_snapshot/snapshot_document.h"
#include "commands/system_snapshot/tool_probes.h"
#include "base/dates.h"
#include "base/path_entries.h"
#include "base/utf8.h"

namespace kestrune::commands::system_snapshot {
namespace {

std::string two_digits(long value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

std::string four_digit_year(std::int64_t year) {
  std::string digits = std::to_string(year);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

// Waits for every probe in table order; a job that failed counts as a missing tool.
std::vector<process::InstalledTool> collect(std::vector<std::future<process::ProbeResult>>& probes) {
  std::vector<process::InstalledTool> tools;
  for (auto& probe : probes) {
    try {
      if (auto tool = probe.get()) tools.push_back(std::move(*tool));
    } catch (const std::exception&) {
      // Skipped without a trace, as a tool that is not installed.
    }
  }
  return tools;
}

std::string operating_system() {
  const auto uname = process::run_and_capture("uname", {"-srm"}, kHostCommandTimeout);
  const std::string kernel = uname.value_or("Unknown");
  const auto mac_version = process::run_and_capture("sw_vers", {"-productVersion"}, kHostCommandTimeout);
  if (mac_version) return "macOS " + *mac_version + " (" + kernel + ")";
  return kernel;
}

}  // namespace

std::string utc_minute_stamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const std::int64_t seconds = std::max<std::int64_t>(0, duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  const base::CivilDate date = base::civil_from_days(seconds / 86400);
  const long second_of_day = static_cast<long>(seconds % 86400);
  return four_digit_year(date.year) + "-" + two_digits(date.month) + "-" + two_digits(date.day) + "T" +
         two_digits(second_of_day / 3600) + ":" + two_digits(second_of_day % 3600 / 60) + "Z";
}

std::string utc_minute_stamp() { return utc_minute_stamp(std::chrono::system_clock::now()); }

SystemSnapshotResult generate_system_snapshot() {
  // Every probe is started before the first is awaited, so that they overlap.
  auto probes = spawn_tool_probes(tool_probe_table());
  SnapshotFacts facts;
  facts.tools = collect(probes);
  facts.os = operating_system();
  facts.shell = base::utf8_env("SHELL").value_or("unknown");
  facts.homebrew_prefix = process::run_and_capture("brew", {"--prefix"}, kHostCommandTimeout);
  facts.generated = utc_minute_stamp();
  facts.notable_path_entries = base::notable_path_entries(base::utf8_env("PATH").value_or(""));
  return SystemSnapshotResult{snapshot_document(facts), facts.tools.size()};
}

}  // namespace kestrune::commands::system_snapshot

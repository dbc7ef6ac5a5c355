#include "commands/system_snapshot/tool_probes.h"

namespace kestrune::commands::system_snapshot {
namespace {

process::ProbeDescription probe(std::string name, std::string program, std::vector<std::string> args,
                                process::ParseRule rule) {
  return process::ProbeDescription{std::move(name), std::move(program), std::move(args), rule};
}

std::vector<process::ProbeDescription> build_table() {
  constexpr auto first = &first_line_version;
  constexpr auto whole = &whole_output_version;
  return {
      probe("Rust", "rustc", {"--version"}, first),
      probe("Cargo", "cargo", {"--version"}, first),
      probe("Go", "go", {"version"}, first),
      probe("Node.js", "node", {"--version"}, whole),
      probe("pnpm", "pnpm", {"--version"}, whole),
      probe("Bun", "bun", {"--version"}, whole),
      probe("Deno", "deno", {"--version"}, first),
      probe("Python", "python3", {"--version"}, whole),
      probe("Zig", "zig", {"version"}, whole),
      probe("Java", "java", {"--version"}, first),
      probe("Ruby", "ruby", {"--version"}, first),
      probe("Swift", "swift", {"--version"}, first),
      probe("Kotlin", "kotlin", {"-version"}, first),
      probe("Lua", "lua", {"-v"}, whole),
      probe("PHP", "php", {"--version"}, first),
      probe("Elixir", "elixir", {"--version"}, first),
      probe("Erlang", "erl", {"-eval", R"(io:format("~s~n", [erlang:system_info(system_version)]), halt().)"},
            first),
      probe(".NET", "dotnet", {"--version"}, whole),
      probe("Haskell", "ghc", {"--version"}, whole),
      probe("OCaml", "ocaml", {"--version"}, whole),
      probe("Docker", "docker", {"--version"}, first),
      probe("kubectl", "kubectl", {"version", "--client", "--short"}, whole),
      probe("Terraform", "terraform", {"--version"}, first),
      probe("CMake", "cmake", {"--version"}, first),
      probe("Make", "make", {"--version"}, first),
      probe("Ninja", "ninja", {"--version"}, whole),
      probe("gcloud", "gcloud", {"--version"}, first),
      probe("aws", "aws", {"--version"}, whole),
      probe("wrangler", "wrangler", {"--version"}, whole),
      probe("gh", "gh", {"--version"}, first),
      probe("SurrealDB", "surreal", {"version"}, whole),
      probe("psql", "psql", {"--version"}, first),
      probe("sqlite3", "sqlite3", {"--version"}, first),
      probe("Redis", "redis-server", {"--version"}, first),
      // The desktop-application packager that runs as a cargo subcommand.
      probe("Cargo Packager", "cargo", {"packager", "--version"}, whole),
      probe("Xcode", "xcodebuild", {"-version"}, first),
      probe("Android SDK", "sdkmanager", {"--version"}, first),
      probe("FFmpeg", "ffmpeg", {"-version"}, first),
      probe("Git", "git", {"--version"}, whole),
  };
}

}  // namespace

std::string first_line_version(std::string_view trimmed_output) {
  std::string_view line = trimmed_output.substr(0, trimmed_output.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

std::string whole_output_version(std::string_view trimmed_output) { return std::string(trimmed_output); }

std::span<const process::ProbeDescription> tool_probe_table() {
  static const std::vector<process::ProbeDescription> table = build_table();
  return table;
}

std::vector<std::future<process::ProbeResult>> spawn_tool_probes(std::span<const process::ProbeDescription> table) {
  std::vector<std::future<process::ProbeResult>> probes;
  probes.reserve(table.size());
  for (const process::ProbeDescription& row : table) probes.push_back(process::start_probe(row));
  return probes;
}

}  // namespace kestrune::commands::system_snapshot

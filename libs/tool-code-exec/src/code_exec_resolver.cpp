#include "tool_code_exec/code_exec_resolver.h"

namespace tool_code_exec {

tool_resolver::ToolResolver code_exec_resolver() {
  auto resolver = tool_resolver::ToolResolver::with_defaults();
  resolver.add_alias("python3", "python");
  resolver.add_alias("node", "nodejs");
  resolver.add_legacy_paths("python3", {"/usr/bin/python3", "/usr/local/bin/python3"});
  resolver.add_legacy_paths("node", {"/usr/bin/node", "/usr/local/bin/node"});
  resolver.add_legacy_paths("bash", {"/bin/bash", "/usr/bin/bash"});
  resolver.add_legacy_paths("sh", {"/bin/sh", "/usr/bin/sh"});
  resolver.add_legacy_paths("gcc", {"/usr/bin/gcc", "/usr/local/bin/gcc"});
  resolver.add_legacy_paths("g++", {"/usr/bin/g++", "/usr/local/bin/g++"});
  resolver.add_legacy_paths("rustc", {"/usr/bin/rustc", "/usr/local/bin/rustc"});
  resolver.add_legacy_paths("go", {"/usr/bin/go", "/usr/local/bin/go"});
  resolver.add_legacy_paths("zig", {"/usr/bin/zig", "/usr/local/bin/zig"});
  return resolver;
}

}  // namespace tool_code_exec

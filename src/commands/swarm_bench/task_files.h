#pragma once
// The Go files of the built-in tasks, embedded at build time from the task folders.

#include <span>
#include <string_view>

namespace kestrune::commands::swarm_bench {

struct EmbeddedTaskFiles {
  std::string_view id;
  std::string_view template_go;
  std::string_view test_go;
};

std::span<const EmbeddedTaskFiles> embedded_task_files();

}  // namespace kestrune::commands::swarm_bench

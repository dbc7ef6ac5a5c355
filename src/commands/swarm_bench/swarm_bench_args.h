#pragma once
// The argument records of the benchmark commands.

#include <string>

#include "commands/swarm_bench/task_bank.h"
#include "records/records.h"

namespace kestrune::commands::swarm_bench {

struct SbIdArgs {
  std::string id;
};
inline auto describe(records::For<SbIdArgs> r) { return r.record("SbIdArgs", r.required("id", &SbIdArgs::id)); }

struct SbSaveTaskArgs {
  TaskSavePayload payload;
};
inline auto describe(records::For<SbSaveTaskArgs> r) {
  return r.record("SbSaveTaskArgs", r.required("payload", &SbSaveTaskArgs::payload));
}

}  // namespace kestrune::commands::swarm_bench

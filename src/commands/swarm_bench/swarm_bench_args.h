#pragma once
// The argument records of the benchmark commands.

#include <string>

#include "commands/swarm_bench/bench_records.h"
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

struct SbSaveModelRatingArgs {
  std::string model;
  double rating = 0;
  std::string notes;
};
inline auto describe(records::For<SbSaveModelRatingArgs> r) {
  return r.record("SbSaveModelRatingArgs", r.required("model", &SbSaveModelRatingArgs::model),
                  r.required("rating", &SbSaveModelRatingArgs::rating),
                  r.required("notes", &SbSaveModelRatingArgs::notes));
}

struct SbStartBenchmarkArgs {
  BenchmarkConfig config;
};
inline auto describe(records::For<SbStartBenchmarkArgs> r) {
  return r.record("SbStartBenchmarkArgs", r.required("config", &SbStartBenchmarkArgs::config));
}

struct SbWorkspaceCodeArgs {
  std::string team_id;
  std::string task_id;
};
inline auto describe(records::For<SbWorkspaceCodeArgs> r) {
  return r.record("SbWorkspaceCodeArgs", r.required("teamId", &SbWorkspaceCodeArgs::team_id),
                  r.required("taskId", &SbWorkspaceCodeArgs::task_id));
}

}  // namespace kestrune::commands::swarm_bench

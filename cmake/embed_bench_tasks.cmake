# Writes the benchmark task bank's Go files into OUTPUT as a table of raw string literals, one
# entry per task id of IDS (a list, in catalogue order) read from TASKS_DIR/<id>/template.go and
# TASKS_DIR/<id>/solution_test.go. Run with `cmake -DTASKS_DIR=... -DOUTPUT=... -DIDS=... -P`.
set(delimiter "kestrune_embed")
string(REPLACE "," ";" ids "${IDS}")
set(entries "")
foreach(id ${ids})
  foreach(file template.go solution_test.go)
    file(READ "${TASKS_DIR}/${id}/${file}" text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${id}/${file} contains the raw string delimiter )${delimiter}\"")
    endif()
    set(text_${file} "${text}")
  endforeach()
  string(APPEND entries "    {\"${id}\", R\"${delimiter}(${text_template.go})${delimiter}\",\n"
                        "     R\"${delimiter}(${text_solution_test.go})${delimiter}\"},\n")
endforeach()
file(WRITE "${OUTPUT}"
"// Generated from the task folders; do not edit.
#include \"commands/swarm_bench/task_files.h\"

namespace kestrune::commands::swarm_bench {

std::span<const EmbeddedTaskFiles> embedded_task_files() {
  static constexpr EmbeddedTaskFiles files[] = {
${entries}  };
  return files;
}

}  // namespace kestrune::commands::swarm_bench
")

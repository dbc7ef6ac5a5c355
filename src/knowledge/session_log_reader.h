#pragma once
// Reading agent session logs back for the page: the log file names of a sandbox, and the entries
// of one session.

#include <expected>
#include <string>
#include <vector>

#include "knowledge/session_log.h"

namespace kestrune::knowledge {

// The ".jsonl" names in the sandbox's log folder, in descending byte order; empty when the folder
// does not exist.
std::expected<std::vector<std::string>, std::string> list_session_logs(const std::string& sandbox_path);

// The valid entries of the session's log file, in file order; empty when there is none. When
// several files belong to the session, the greatest name (the latest minute) is read.
std::expected<std::vector<LogEntry>, std::string> get_session_logs(const std::string& sandbox_path,
                                                                   const std::string& session_id);

}  // namespace kestrune::knowledge

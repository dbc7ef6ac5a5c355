#pragma once
// A session's research folder inside its project, and the file operations every writer and
// reader of it uses. None of them fails its caller: a failure is a warning in the log.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::research_pipeline {

// "{base}/.kestrune/research/{id}", by plain concatenation.
std::string research_session_path(std::string_view base, std::string_view id);

// Creates the folder with its missing parents.
void research_session_dir(const std::string& path);
// Creates or truncates the file (never its folder) and writes the text.
void write_research_file(const std::string& path, std::string_view text);
// One JSON value per line of "{folder}/findings.jsonl" that parses; none when unreadable.
std::vector<nlohmann::json> read_findings(const std::string& folder);
// Appends one finding line {query, result, timestamp, tool} to "{folder}/findings.jsonl".
void append_research_finding(const std::string& folder, std::string_view tool, std::string_view query,
                             std::string_view result);

}  // namespace kestrune::commands::research_pipeline

#pragma once
// A research mission's folder beside the missions: session.json, plan.md, findings.jsonl, one
// synth-N.md per synthesis worker, document.md and .logs/researcher.jsonl. An id that is no plain
// name touches nothing: writers refuse it, readers answer as for a missing file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/mission_control/research_records.h"

namespace kestrune::commands::mission_control {

std::filesystem::path research_root();
std::filesystem::path research_dir(std::string_view research_id);
// "Invalid research id: " and the id.
std::string invalid_research_id_error(std::string_view id);

// The research folder and its ".logs" with every missing parent: "Create research .logs: …".
std::expected<void, std::string> create_research_dirs(std::string_view research_id);

// Pretty JSON, written whole to a temporary file and renamed over session.json (the folder is
// made when missing).
std::expected<void, std::string> save_research_session(const ResearchSession& session);
// Nothing for a missing, unreadable or undecodable session.json.
std::optional<ResearchSession> load_research_session(std::string_view research_id);

std::optional<std::string> read_plan_md(std::string_view research_id);
std::expected<void, std::string> write_plan_md(std::string_view research_id, std::string_view text);
// The lines that decode, in file order.
std::vector<ResearchFinding> read_findings(std::string_view research_id);
// One compact line appended in one write.
std::expected<void, std::string> append_finding(std::string_view research_id, const ResearchFinding& finding);

std::expected<void, std::string> write_synthesis_output(std::string_view research_id, std::uint64_t index,
                                                        std::string_view text);
// Only the text of synth-{index}.md, or nothing.
std::optional<std::string> read_synthesis_output(std::string_view research_id, std::uint64_t index);
// Every synth-*.md that reads as a file, in byte order of the names (synth-10 before synth-2).
std::vector<std::string> read_synthesis_outputs(std::string_view research_id);

// document.md, written whole through a temporary file; the folder is made when missing.
std::expected<void, std::string> write_document_md(std::string_view research_id, std::string_view text);
// document.md, empty when it cannot be read.
std::string read_document_md(std::string_view research_id);

std::expected<void, std::string> append_researcher_log(std::string_view research_id, const TaskActivity& activity);

PhaseArtifacts read_research_artifacts(std::string_view research_id);
// Removes the artefacts of `phase` and of every later phase; "writing" and any other name
// remove document.md alone. Failures are ignored.
void clear_phase_artifacts(std::string_view research_id, std::string_view phase);

// Every readable session, newest first.
std::vector<ResearchMission> list_research();
std::expected<void, std::string> delete_research_files(std::string_view research_id);

}  // namespace kestrune::commands::mission_control

#pragma once
// The static scan's eight line rules and its empty-function check.

#include <string_view>
#include <vector>

#include "commands/scanner/scan_records.h"

namespace kestrune::commands::scanner {

// Appends the findings of every line of `text` (valid UTF-8) for a file with lower-cased
// extension `ext`, then its empty-function findings. Files outside the scanned languages add none.
void scan_text(std::string_view text, std::string_view display, std::string_view ext,
               std::vector<ScanFinding>& findings);

// The same for a file's bytes as read: false, with nothing added, when they are not UTF-8. The
// check rides on the rules' one pass over the lines.
bool scan_text_if_utf8(std::string_view text, std::string_view display, std::string_view ext,
                       std::vector<ScanFinding>& findings);

// Whether the rules look at files with this lower-cased extension.
bool is_scanned_extension(std::string_view ext);

// Empty function bodies only (rs, ts, js, tsx, jsx, py, go).
void find_empty_functions(std::string_view text, std::string_view display, std::string_view ext,
                          std::vector<ScanFinding>& findings);

}  // namespace kestrune::commands::scanner

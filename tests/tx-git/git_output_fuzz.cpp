// Arbitrary bytes as the output of the git commands the layer reads: every parser answers
// without a crash, an overflow or a read past its text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tx_git/blame.h"
#include "tx_git/changes.h"
#include "tx_git/commit_line.h"
#include "tx_git/history.h"
#include "tx_git/stash_tags.h"
#include "tx_git/status.h"
#include "tx_git/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  (void)tx_git::parse_blame(output);
  (void)tx_git::parse_commit_lines(output);
  tx_git::GitEnhancedStatus status;
  tx_git::read_porcelain_v2(output, status);
  (void)tx_git::parse_commit_records(output);
  (void)tx_git::parse_numstat_records(output, "M");
  (void)tx_git::parse_name_status_records(output);
  for (auto line : tx_git::output_lines(output)) {
    (void)tx_git::parse_numstat_line(line, "M");
    (void)tx_git::parse_name_status_line(line);
    (void)tx_git::parse_commit_line(line);
    (void)tx_git::parse_graph_line(line);
    (void)tx_git::parse_tag_line(line);
    (void)tx_git::parse_tag_line(line, tx_git::kUnitSeparator);
    (void)tx_git::read_u64_strict(line);
  }
  return 0;
}

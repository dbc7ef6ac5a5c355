/*
 * Gives the two note decoders their bodies: the template argument selects the record description,
 * and a failure comes back as the reader's text.
 */
#include "commands/secure_notes/secure_note_records.h"

namespace kestrune::commands::secure_notes {

std::expected<LegacyResponse, std::string> decode_legacy_response(std::string_view body) {
  return records::from_text<LegacyResponse>(body);
}

std::expected<ConsumeResponse, std::string> decode_consume_response(std::string_view body) {
  return records::from_text<ConsumeResponse>(body);
}

}  // namespace kestrune::commands::secure_notes

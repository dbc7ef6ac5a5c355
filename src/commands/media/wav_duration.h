#pragma once
// The playing time of a generated audio clip, read from its WAV header: the byte count alone
// misjudges it (Lyria RealTime records 48 kHz stereo, Lyria 2 answers 48 kHz too).

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrune::commands::media {

// Seconds of sound in a clip given as standard base64 text: the "data" chunk's size (cut to
// the bytes present) over the "fmt " chunk's byte rate. Absent when the text does not start
// a RIFF/WAVE file with both chunks.
std::optional<double> wav_seconds(std::string_view base64_text, std::uint64_t size_bytes);

// wav_seconds, else the byte count at 88,200 bytes a second (16-bit mono 44.1 kHz).
double clip_seconds(std::string_view base64_text, std::uint64_t size_bytes);

}  // namespace kestrune::commands::media

#pragma once
// extract_text_from_image: the text in a picture, read by the maker's vision service or by the
// DeepSeek OCR model on Vertex AI (with a gcloud access token and a billing report).

#include <expected>
#include <string>

#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::media {

struct TextRecognitionArgs {
  std::string base64_data;
  std::string format;
};
inline auto describe(records::For<TextRecognitionArgs> r) {
  return r.record("TextRecognitionArgs", r.required("base64Data", &TextRecognitionArgs::base64_data),
                  r.required("format", &TextRecognitionArgs::format));
}

inline constexpr std::string_view kOcrModel = "deepseek-ai/deepseek-ocr-maas";

// Where the Vertex road goes: the API base and the gcloud program (settings; tests aim them at
// fakes).
struct OcrEndpoints {
  std::string vertex_base = "https://aiplatform.googleapis.com";
  std::string gcloud_program = "gcloud";
};
void set_ocr_endpoints(OcrEndpoints endpoints);

std::expected<std::string, std::string> extract_text_from_image(state::AppState& state, shell::AppHandle& app,
                                                                const std::string& base64_data,
                                                                const std::string& format);

}  // namespace kestrune::commands::media

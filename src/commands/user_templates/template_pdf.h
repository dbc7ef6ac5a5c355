#pragma once
// Templates inside PDF documents: reading the exchange document out of any file, and making a
// printable template card through the outside PDF generator (found through FOLIUM_BIN or
// `which pdf-gen`), which carries the document in the PDF's text.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/user_templates/user_template.h"

namespace kestrune::commands::user_templates {

inline constexpr std::string_view kNoPdfGenerator =
    "folium not available. Either link the static library or install the pdf-gen CLI.";
// Said before the Save dialog when the generator cannot be found.
inline constexpr std::string_view kInstallPdfGenerator =
    "Exporting a template card needs the PDF generator pdf-gen, which was not found. Install pdf-gen so that "
    "it is on your PATH, or set FOLIUM_BIN to the full path of the program, then try again.";
inline constexpr std::chrono::milliseconds kPdfGeneratorTimeout = std::chrono::minutes(2);

struct ExtractTemplateArgs {
  std::string pdf_path;
};
inline auto describe(records::For<ExtractTemplateArgs> r) {
  return r.record("ExtractTemplateArgs", r.required("pdfPath", &ExtractTemplateArgs::pdf_path));
}

struct ExportTemplatePdfArgs {
  std::string id;
  std::string output_path;
  std::optional<std::string> example_image_base64;
};
inline auto describe(records::For<ExportTemplatePdfArgs> r) {
  return r.record("ExportTemplatePdfArgs", r.required("id", &ExportTemplatePdfArgs::id),
                  r.required("outputPath", &ExportTemplatePdfArgs::output_path),
                  r.optional("exampleImageBase64", &ExportTemplatePdfArgs::example_image_base64));
}

// Whether an export can run: the generator's path when found, else what to install.
struct PdfGeneratorStatus {
  bool available = false;
  std::string path;
  std::string message;
  bool operator==(const PdfGeneratorStatus&) const = default;
};
inline auto describe(records::For<PdfGeneratorStatus> r) {
  return r.record("PdfGeneratorStatus", r.required("available", &PdfGeneratorStatus::available),
                  r.required("path", &PdfGeneratorStatus::path), r.required("message", &PdfGeneratorStatus::message));
}

// The exchange document's text found in the file at `pdf_path`.
std::expected<std::string, std::string> extract_template_from_pdf(const std::string& pdf_path);

// The card the generator reads (keys in ascending order when written).
nlohmann::json template_card(const UserTemplate& t, const std::optional<std::string>& example_image_base64);

// The generator's path: FOLIUM_BIN when it names an existing entry, else what `which pdf-gen`
// prints; nothing when neither gives one.
std::optional<std::string> find_pdf_generator();

// The lookup above as the page asks it before offering the Save dialog.
PdfGeneratorStatus pdf_generator_status();

// Writes the card to a private temporary file, runs the generator on it with the output path,
// removes the card and answers the output path as given.
std::expected<std::string, std::string> export_template_pdf(const std::filesystem::path& dir,
                                                            const ExportTemplatePdfArgs& args,
                                                            std::chrono::milliseconds timeout = kPdfGeneratorTimeout);

}  // namespace kestrune::commands::user_templates

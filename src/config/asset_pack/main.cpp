// Build step: turns the page's build output into the program's embedded asset table, and the
// 32 × 32 window icon into raw pixels.
//
//   kestrune_asset_pack table <page output folder> <generated folder>
//     writes assets.bin (every file as one Brotli stream, back to back), asset_blob.S (which
//     embeds assets.bin with .incbin) and asset_table_data.cpp (paths, offsets, hashes).
//   kestrune_asset_pack icon <32x32 png> <output .cpp>

#include <brotli/encode.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/asset_pack/inline_scripts.h"
#include "config/asset_pack/policy_hash.h"

namespace fs = std::filesystem;
using namespace kestrune::config::asset_pack;

namespace {

struct PackedFile {
  std::string path;  // "/index.html", "/assets/index-1a2B3c4D.js"
  std::string content;
  std::size_t offset = 0;
  std::size_t stored_size = 0;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "kestrune_asset_pack: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes only when the content differs, so an unchanged table does not rebuild the program.
void write_file(const fs::path& path, const std::string& content) {
  std::error_code ignored;
  if (fs::exists(path, ignored) && read_file(path) == content) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(content.data(), static_cast<std::streamsize>(content.size()))) {
    fail("cannot write " + path.string());
  }
}

std::string brotli_compress(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()), '\0');
  if (out.empty()) out.resize(input.size() + 1024);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    fail("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// Hashed build files are "<name>-<8-character tag><extension>" under /assets/.
bool has_tagged_name(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  auto dot = name.find('.');
  std::string stem = name.substr(0, dot);
  if (stem.size() < 10 || stem[stem.size() - 9] != '-') return false;
  return std::all_of(stem.end() - 8, stem.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string hash_list(const std::string& name, const std::vector<std::string>& hashes) {
  std::string out = "const PolicyHash " + name + "[] = {\n";
  for (const auto& hash : hashes) {
    out += "    {PolicyHash::Kind::Script, " + cpp_string(hash) + "},\n";
  }
  return out + "};\n";
}

int pack_table(const fs::path& dist, const fs::path& generated) {
  if (!fs::is_directory(dist)) fail("no page output at " + dist.string());
  std::vector<PackedFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    PackedFile file;
    file.path = "/" + fs::relative(entry.path(), dist).generic_string();
    if (file.path.starts_with("/assets/") && !has_tagged_name(file.path)) {
      fail(file.path + " is not named <name>-<8-character tag><extension>");
    }
    file.content = read_file(entry.path());
    files.push_back(std::move(file));
  }
  if (std::ranges::none_of(files, [](const PackedFile& f) { return f.path == "/index.html"; })) {
    fail("the page output has no /index.html");
  }
  // Byte order of the paths: the order in which the table is searched and listed.
  std::ranges::sort(files, {}, &PackedFile::path);

  std::string blob;
  std::vector<std::string> global_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> pages;
  for (auto& file : files) {
    std::string stored = brotli_compress(file.content);
    file.offset = blob.size();
    file.stored_size = stored.size();
    blob += stored;
    if (file.path.ends_with(".js")) global_hashes.push_back(sha256_policy_source(file.content));
    if (file.path.ends_with(".html")) {
      std::vector<std::string> page_hashes;
      for (auto script : inline_scripts(file.content)) {
        page_hashes.push_back(sha256_policy_source(script));
      }
      if (!page_hashes.empty()) pages.emplace_back(file.path, std::move(page_hashes));
    }
  }

  fs::create_directories(generated);
  const fs::path blob_path = fs::absolute(generated / "assets.bin");
  write_file(blob_path, blob);

  std::string assembly =
      "# Generated by kestrune_asset_pack: the page's files, Brotli streams back to back.\n"
      "  .section .rodata.kestrune_asset_blob,\"a\",@progbits\n"
      "  .balign 16\n"
      "  .globl kestrune_asset_blob\n"
      "  .type kestrune_asset_blob, @object\n"
      "kestrune_asset_blob:\n"
      "  .incbin " + cpp_string(blob_path.string()) + "\n"
      "  .size kestrune_asset_blob, .-kestrune_asset_blob\n"
      "  .section .note.GNU-stack,\"\",@progbits\n";
  write_file(generated / "asset_blob.S", assembly);

  std::string code =
      "// Generated by kestrune_asset_pack from the page's build output. Do not edit.\n"
      "#include \"config/asset_table.h\"\n\n"
      "extern \"C\" const std::uint8_t kestrune_asset_blob[];\n\n"
      "namespace kestrune::config {\nnamespace {\n\n"
      "const AssetEntry kAssets[] = {\n";
  for (const auto& file : files) {
    code += "    {" + cpp_string(file.path) + ", {kestrune_asset_blob + " +
            std::to_string(file.offset) + ", " + std::to_string(file.stored_size) + "}, " +
            std::to_string(file.content.size()) + "},\n";
  }
  code += "};\n\n";
  std::string global_span = "std::span<const PolicyHash>{}";
  if (!global_hashes.empty()) {
    code += hash_list("kGlobalHashes", global_hashes);
    global_span = "kGlobalHashes";
  }
  std::string pages_span = "std::span<const PageHashes>{}";
  if (!pages.empty()) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      code += hash_list("kPage" + std::to_string(i) + "Hashes", pages[i].second);
    }
    code += "const PageHashes kPages[] = {\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      code += "    {" + cpp_string(pages[i].first) + ", kPage" + std::to_string(i) + "Hashes},\n";
    }
    code += "};\n";
    pages_span = "kPages";
  }
  code += "\n}  // namespace\n\n"
          "const EmbeddedAssetTable& embedded_asset_table() {\n"
          "  static const EmbeddedAssetTable table(kAssets, " + global_span + ", " + pages_span +
          ");\n  return table;\n}\n\n}  // namespace kestrune::config\n";
  write_file(generated / "asset_table_data.cpp", code);
  return 0;
}

int pack_icon(const fs::path& png_path, const fs::path& output) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png_path.c_str())) {
    fail("cannot read " + png_path.string() + ": " + image.message);
  }
  if (image.width != 32 || image.height != 32) fail("the window icon must be 32 × 32 pixels");
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    fail("cannot decode " + png_path.string() + ": " + image.message);
  }
  std::string code =
      "// Generated by kestrune_asset_pack from icons/32x32.png. Do not edit.\n"
      "#include \"config/window_icon.h\"\n\n"
      "namespace kestrune::config {\nnamespace {\n\n"
      "const std::uint8_t kPixels[" + std::to_string(pixels.size()) + "] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    code += (i % 16 == 0 ? "\n    " : " ") + std::to_string(pixels[i]) + ",";
  }
  code += "\n};\n\n}  // namespace\n\n"
          "std::span<const std::uint8_t> window_icon_rgba() { return kPixels; }\n\n"
          "}  // namespace kestrune::config\n";
  write_file(output, code);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "table") return pack_table(args[1], args[2]);
  if (args.size() == 3 && args[0] == "icon") return pack_icon(args[1], args[2]);
  std::cerr << "usage: kestrune_asset_pack table <page output> <generated folder>\n"
               "       kestrune_asset_pack icon <32x32 png> <output .cpp>\n";
  return 2;
}

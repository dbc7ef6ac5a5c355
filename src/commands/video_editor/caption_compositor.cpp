// The built-in caption compositor: stb_image decodes, our Lanczos-3 fits, FreeType rasterises the
// glyph outlines, libjpeg-turbo writes the frame.
#include "commands/video_editor/caption_compositor.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <jpeglib.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "commands/video_editor/lanczos_resize.h"

namespace kestrune::commands::video_editor {
namespace {

// Order is preference: the first path that exists is used, and a failure to read or parse it does
// not move on to the next.
constexpr std::array<std::string_view, 9> kCaptionFonts = {
    "/System/Library/Fonts/SFNS.ttf",
    "/System/Library/Fonts/Supplemental/Arial.ttf",
    "C:\\Windows\\Fonts\\arial.ttf",
    "C:\\Windows\\Fonts\\segoeui.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/google-noto/NotoSans-Regular.ttf",
};

// The share of brightness kept, not removed: a channel of 200 becomes 70.
constexpr float kBandDim = 0.35F;
constexpr float kMinTextSize = 12.0F;
// Also the starting point for text too wide to centre.
constexpr float kLeftMargin = 20.0F;
constexpr int kJpegQuality = 75;

std::expected<std::string, std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string("read error"));
  return bytes;
}

// One code point from UTF-8 text; a bad sequence gives U+FFFD and moves one byte.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  // The caller must ensure at < text.size(); an empty rest is not checked here.
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one. For
  // 0xC3, 0xC3 >> 5 is 6, so the length is 2.
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text is treated as bad too. Since at moves even here, a
  // loop over the text ends.
  if (length == 0 || at + length > text.size()) return ++at, U'\uFFFD';
  // The mask strips the length bits from the lead byte. For C3 A9 it is 0x7F >> 2 = 0x1F, leaving
  // 3; the next byte adds its low six bits, 0x29, giving 0xE9, the letter é.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += length;
  return cp;
}

// Owns both handles, so every early return in composite_caption releases what was opened so far.
// The face goes first because closing the library would free it as well.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeLibrary() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

std::string freetype_reason(FT_Error error) {
  // FreeType returns null here when it was built without its error texts, hence the numeric
  // fallback.
  const char* text = FT_Error_String(error);
  return text ? text : "FreeType error " + std::to_string(error);
}

// RGBA pixels, one byte per channel, rows from the top with no padding. It starts as transparent
// black, which is what shows as bars where the image does not reach.
class Canvas {
 public:
  Canvas(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4, 0) {}

  // Centres a smaller image: 1440 wide on a 1920 canvas starts at column 240. A larger one starts
  // at 0 and loses its right and bottom edges.
  void place(const RgbaImage& image) {
    const std::uint32_t left = width_ > image.width ? (width_ - image.width) / 2 : 0;
    const std::uint32_t top = height_ > image.height ? (height_ - image.height) / 2 : 0;
    for (std::uint32_t y = 0; y < image.height && top + y < height_; ++y) {
      for (std::uint32_t x = 0; x < image.width && left + x < width_; ++x) {
        const std::uint8_t* s = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
        std::uint8_t* d = at(left + x, top + y);
        const float a = s[3] / 255.0F;
        // Ordinary source-over blending. On the fresh canvas it darkens translucent pixels towards
        // black: 200 at alpha 128 becomes 100.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(s[c] * a + d[c] * (1 - a));
        d[3] = static_cast<std::uint8_t>(s[3] + d[3] * (1 - a));
      }
    }
  }
  void dim_rows_from(std::uint32_t first_row) {
    for (std::uint32_t y = first_row; y < height_; ++y) {
      for (std::uint32_t x = 0; x < width_; ++x) {
        std::uint8_t* p = at(x, y);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * kBandDim);
      }
    }
  }
  // White over the pixel by `coverage`; the pixel becomes opaque.
  void blend_white(std::int64_t x, std::int64_t y, float coverage) {
    // Glyph boxes may hang over an edge. The coordinates are signed 64-bit so that a negative one
    // is seen here instead of wrapping to a large column.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    const float a = std::fabs(coverage);
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(p[c] * (1 - a) + 255.0F * a, 0.0F, 255.0F));
    p[3] = 255;
  }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  // Does no bounds check; each caller keeps x and y inside the canvas first.
  std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
    return pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  }
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> pixels_;
};

// Works in two passes, since the text must be measured before its centred start is known. Text is
// drawn on one line with no wrapping.
void draw_caption(Canvas& canvas, FT_Face face, std::string_view caption, float size) {
  // The descender is negative, so the difference is the full line height, and size covers that
  // rather than the em. With ascender 1900, descender -500, em 2048 and size 48, scale is 0.02 and
  // the em is 40.96 pixels. At 72 dpi a point equals a pixel.
  const float scale = size / static_cast<float>(face->ascender - face->descender);
  // One em at this scale; FreeType then scales outlines and advances by the same factor.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(scale * face->units_per_EM * 64.0F)), 72, 72);
  std::vector<FT_UInt> glyphs;
  float text_width = 0;
  for (std::size_t at = 0; at < caption.size();) {
    // A character the font lacks gives glyph 0, the font's own missing-glyph shape, so it still
    // takes up room.
    const FT_UInt glyph = FT_Get_Char_Index(face, next_code_point(caption, at));
    glyphs.push_back(glyph);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      // The linear advance is 16.16 fixed point, hence 65536. A glyph that fails to load adds no
      // width, matching the drawing pass, which skips it without moving.
      text_width += face->glyph->linearHoriAdvance / 65536.0F;
    }
  }
  // Text 600 wide on a 1920 canvas starts at 660. Text wider than the canvas starts at the margin
  // and runs off the right, where blend_white drops it.
  float x = std::max((static_cast<float>(canvas.width()) - text_width) * 0.5F, kLeftMargin);
  // Rows count downwards, so this lies above the bottom edge: at height 1080 and size 48, at
  // 1051.2.
  const float baseline = static_cast<float>(canvas.height()) - 0.6F * size;
  for (const FT_UInt glyph : glyphs) {
    // The face has a single glyph slot, overwritten by each load, so the outline must be loaded
    // again here.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    const float advance = slot->linearHoriAdvance / 65536.0F;
    // A space has no outline points: nothing is rendered, but the advance below still applies.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
      const float whole_x = std::trunc(x);
      const float whole_y = std::trunc(baseline);
      // The fractional position goes into the outline (y up in FreeType), the whole part into the box.
      FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::lround((x - whole_x) * 64.0F)),
                           -static_cast<FT_Pos>(std::lround((baseline - whole_y) * 64.0F)));
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bitmap = slot->bitmap;
        const auto left = static_cast<std::int64_t>(whole_x) + slot->bitmap_left;
        // bitmap_top is the distance up from the baseline to the bitmap's first row, so it is
        // subtracted where bitmap_left is added.
        const auto top = static_cast<std::int64_t>(whole_y) - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
          for (unsigned col = 0; col < bitmap.width; ++col) {
            // Rows are pitch bytes apart, which need not equal the width. In this render mode each
            // byte is a coverage from 0 to 255.
            const std::uint8_t value = bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + col];
            canvas.blend_white(left + col, top + row, value / 255.0F);
          }
        }
      }
    }
    x += advance;
  }
}

// libjpeg reports a failure by calling error_exit, whose default ends the process; this one
// jumps back to the writer. Only libjpeg's own frames lie between the two.
struct JpegErrors {
  // Must stay the first member: error_exit gets only a pointer to the manager and casts it to the
  // whole struct.
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
};

std::expected<void, std::string> write_jpeg(const Canvas& canvas, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::unexpected("Failed to save captioned image: " + std::string(std::strerror(errno)));
  // Allocated before setjmp, so that a jump back skips no destructor.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(canvas.width()) * 3);
  // Zeroed so that the error path may destroy it even when creation itself failed.
  jpeg_compress_struct info{};
  JpegErrors errors;
  // Installed before jpeg_create_compress, which can already report an error.
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->back, 1);
  };
  // Returns 0 when first called and 1 when error_exit jumps here, so the block runs only after a
  // failure. The message is formatted before the destroy, while info is still intact.
  if (setjmp(errors.back) != 0) {
    char message[JMSG_LENGTH_MAX];
    (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), message);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return std::unexpected("Failed to save captioned image: " + std::string(message));
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = canvas.width();
  info.image_height = canvas.height();
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const auto& pixels = canvas.pixels();
  // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(info.next_scanline) * canvas.width() * 4;
    // Drops the alpha byte, as JPEG has none; place has already weighted the colours by it.
    for (std::size_t x = 0; x < canvas.width(); ++x) std::copy_n(src + x * 4, 3, row.data() + x * 3);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Writes the last compressed data through the file, so it has to come before fclose.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffered bytes may reach the disk only now, so a full disk can first show here.
  if (std::fclose(file) != 0) {
    return std::unexpected("Failed to save captioned image: " + std::string(std::strerror(errno)));
  }
  return {};
}

}  // namespace

// The font is found and parsed before the image is read, so a machine with none of the listed
// fonts fails even for an empty caption.
std::expected<void, std::string> composite_caption(const std::string& image_path, const std::string& caption,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t font_size, const std::string& output_path) {
  std::string font_path;
  for (const auto candidate : kCaptionFonts) {
    // With an error code, exists reports an unreadable path as absent instead of throwing.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(candidate), error)) {
      font_path = candidate;
      break;
    }
  }
  if (font_path.empty()) return std::unexpected(std::string("No single-face font (.ttf) found for caption rendering"));
  // FreeType reads from this buffer for as long as the face lives and makes no copy. Being
  // declared before ft, it is destroyed after it; keep that order.
  auto font_bytes = read_file(font_path);
  if (!font_bytes) return std::unexpected("Failed to read font " + font_path + ": " + font_bytes.error());
  FreeTypeLibrary ft;
  if (const FT_Error error = FT_Init_FreeType(&ft.library)) {
    return std::unexpected("Failed to parse font " + font_path + ": " + freetype_reason(error));
  }
  if (const FT_Error error = FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(font_bytes->data()),
                                                static_cast<FT_Long>(font_bytes->size()), 0, &ft.face)) {
    return std::unexpected("Failed to parse font " + font_path + ": " + freetype_reason(error));
  }
  auto image_bytes = read_file(image_path);
  if (!image_bytes) return std::unexpected("Failed to read image " + image_path + ": " + image_bytes.error());
  int w = 0;
  int h = 0;
  int channels = 0;
  // The 4 asks for RGBA whatever the file holds, which the size computed below relies on.
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(image_bytes->data()),
                            static_cast<int>(image_bytes->size()), &w, &h, &channels, 4),
      stbi_image_free);
  if (!decoded) return std::unexpected("Failed to decode image " + image_path + ": " + stbi_failure_reason());
  RgbaImage image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                  std::vector<std::uint8_t>(decoded.get(), decoded.get() + static_cast<std::size_t>(w) * h * 4)};
  if (image.width != width || image.height != height) {
    // The smaller ratio makes the whole image fit, keeping its shape: 4000×3000 into 1920×1080
    // gives min(0.48, 0.36) = 0.36, so 1440×1080. Smaller images are enlarged by the same rule.
    const double r = std::min(static_cast<double>(width) / w, static_cast<double>(height) / h);
    // A very thin image could round to nothing: a side of 2 at 0.192 is 0.384, which is raised to
    // 1.
    const auto fitted_w = static_cast<std::uint32_t>(std::max(1.0, std::round(w * r)));
    const auto fitted_h = static_cast<std::uint32_t>(std::max(1.0, std::round(h * r)));
    image = resize_lanczos3(image, fitted_w, fitted_h);
  }
  Canvas canvas(width, height);
  canvas.place(image);
  const float size = std::max(static_cast<float>(font_size), kMinTextSize);
  // At size 48 the band is 105 rows, so on a height of 1080 dimming starts at row 975.
  const auto band = static_cast<std::uint32_t>(size * 2.2F);
  // A band taller than the frame would wrap the unsigned subtraction; the whole frame is dimmed
  // instead. Dimming precedes the text, which would otherwise be darkened too, and happens even
  // without a caption.
  canvas.dim_rows_from(band > height ? 0 : height - band);
  if (!caption.empty()) draw_caption(canvas, ft.face, caption, size);
  return write_jpeg(canvas, output_path);
}

}  // namespace kestrune::commands::video_editor

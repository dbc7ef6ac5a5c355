// Separable Lanczos-3: each output sample takes the input samples within three (scaled) input
// pixels of its centre, weights normalised to sum to one; the filter widens when shrinking.
#include "commands/video_editor/lanczos_resize.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrune::commands::video_editor {
namespace {

constexpr double kRadius = 3.0;

// sinc(x) times sinc(x / 3), written as one fraction. At 0 that fraction would be 0 / 0, so its
// limit 1 is returned directly. Beyond the centre lobe the weight can be negative: x = 1.5 gives
// about -0.135.
double lanczos(double x) {
  if (x == 0.0) return 1.0;
  if (x <= -kRadius || x >= kRadius) return 0.0;
  const double px = std::numbers::pi * x;
  return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

struct Taps {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// For each output position, the first input index and the weights of the inputs from there.
std::vector<Taps> taps_for(std::uint32_t in_size, std::uint32_t out_size) {
  const double scale = static_cast<double>(out_size) / in_size;
  // When shrinking, the window grows and the kernel is stretched by the same factor, so every
  // input pixel still contributes. For 100 to 50 pixels, scale is 0.5 and support 6: output 10 has
  // its centre at 21 and takes inputs 15 to 26, the first at kernel position (15.5 - 21) * 0.5 =
  // -2.75.
  const double support = scale < 1.0 ? kRadius / scale : kRadius;
  const double stretch = scale < 1.0 ? scale : 1.0;
  std::vector<Taps> all(out_size);
  for (std::uint32_t o = 0; o < out_size; ++o) {
    const double centre = (o + 0.5) / scale;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
    const auto hi = static_cast<std::int64_t>(std::min<double>(in_size, std::ceil(centre + support)));
    Taps& taps = all[o];
    taps.first = static_cast<std::uint32_t>(lo);
    double sum = 0;
    std::vector<double> raw;
    for (std::int64_t i = lo; i < hi; ++i) {
      const double w = lanczos((static_cast<double>(i) + 0.5 - centre) * stretch);
      raw.push_back(w);
      sum += w;
    }
    // Dividing by the sum keeps brightness even at the borders, where the window is cut off at the
    // image edge. The guard avoids a division by zero.
    if (sum == 0) sum = 1;
    for (const double w : raw) taps.weights.push_back(static_cast<float>(w / sum));
  }
  return all;
}

std::uint8_t clamp_byte(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

// Expects source.pixels to hold width * height * 4 bytes, since all offsets are computed from the
// two sizes. The rows' result stays in float, so rounding and clamping happen once, at the very
// end.
RgbaImage resize_lanczos3(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  const auto across = taps_for(source.width, width);
  const auto down = taps_for(source.height, height);
  // Rows first, into a float buffer of width × source height.
  std::vector<float> middle(static_cast<std::size_t>(width) * source.height * 4);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.pixels.data() + static_cast<std::size_t>(y) * source.width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const Taps& taps = across[x];
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        // Stays inside the row because taps_for limits each window to the input size.
        const std::uint8_t* p = row + (static_cast<std::size_t>(taps.first) + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += taps.weights[k] * p[c];
      }
      std::copy(acc, acc + 4, middle.begin() + (static_cast<std::size_t>(y) * width + x) * 4);
    }
  }
  RgbaImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& taps = down[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const float* p = middle.data() + ((static_cast<std::size_t>(taps.first) + k) * width + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += taps.weights[k] * p[c];
      }
      std::uint8_t* o = out.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) o[c] = clamp_byte(acc[c]);
    }
  }
  return out;
}

}  // namespace kestrune::commands::video_editor

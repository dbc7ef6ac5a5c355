#pragma once
// The rates of one model in US dollars, as the price lookup gives them and usage records apply them.

namespace kestrune::pricing {

// Per million tokens, and per unit for media and searches.
struct ModelPricing {
  double input_per_m = 0;
  double output_per_m = 0;
  double reasoning_per_m = 0;
  double cached_per_m = 0;
  double per_image = 0;
  double per_video_second = 0;
  double per_voice_second = 0;
  double per_search = 0;
};

}  // namespace kestrune::pricing

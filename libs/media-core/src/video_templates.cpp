#include "media_core/template_tables.h"

namespace media_core {

std::span<const StyleTemplate> video_templates() {
  static const std::vector<StyleTemplate> rows = {
    {"cinematic-epic", "Widescreen epic cinema with shallow DOF", "Cinematic"},
    {"film-noir", "Classic black-and-white noir mystery", "Cinematic"},
    {"sci-fi-future", "Futuristic sci-fi with neon and holographics", "Cinematic"},
    {"documentary", "Observational documentary style", "Cinematic"},
    {"horror-tension", "Slow-building horror atmosphere", "Cinematic"},
    {"drone-landscape", "Sweeping drone aerial over landscapes", "Aerial"},
    {"drone-reveal", "Drone rising to reveal a grand vista", "Aerial"},
    {"birds-eye", "Top-down bird's eye aerial view", "Aerial"},
    {"macro-detail", "Extreme close-up macro with shallow focus", "Macro"},
    {"macro-nature", "Nature macro — insects, plants, water drops", "Macro"},
    {"macro-food", "Food macro — textures, drips, steam", "Macro"},
    {"3d-cartoon", "Cheerful 3D Pixar-style cartoon", "Animation"},
    {"anime-action", "Dynamic anime-style action sequence", "Animation"},
    {"stop-motion", "Claymation stop-motion feel", "Animation"},
    {"paper-cutout", "Paper cut-out collage animation", "Animation"},
    {"product-hero", "Premium product hero shot with rotation", "Product"},
    {"product-lifestyle", "Product in lifestyle context", "Product"},
    {"product-unboxing", "Satisfying unboxing reveal", "Product"},
    {"nature-timelapse", "Time-lapse of natural phenomena", "Nature"},
    {"underwater", "Crystal clear underwater scene", "Nature"},
    {"wildlife", "Wildlife documentary tracking shot", "Nature"},
    {"slow-motion", "Dramatic slow-motion capture", "Action"},
    {"pov-action", "First-person POV action sequence", "Action"},
    {"tracking-chase", "High-energy tracking chase shot", "Action"},
    {"dreamy-ethereal", "Soft ethereal dreamlike atmosphere", "Mood & Atmosphere"},
    {"moody-rain", "Rainy moody atmosphere with reflections", "Mood & Atmosphere"},
    {"golden-hour", "Warm golden hour magic light", "Mood & Atmosphere"},
    {"neon-night", "Vibrant neon-lit nighttime scene", "Mood & Atmosphere"},
    {"vertical-reel", "9:16 vertical short-form content", "Social Media"},
    {"satisfying-loop", "Oddly satisfying seamless loop", "Social Media"},
    {"transition-reveal", "Creative transition reveal effect", "Social Media"},
  };
  return rows;
}

}  // namespace media_core

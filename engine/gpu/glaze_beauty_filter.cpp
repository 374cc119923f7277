/*
 * Builds a beauty filter around the fragment shader that GlazeLoadBeautyShader yields, or a
 * passthrough shader when it yields nothing. It then looks up its two uniform locations on the
 * shared GL context and applies the default levels. The level and texel-size setters keep their
 * values and upload them as the params and singleStepOffset uniforms.
 */
#include "engine/gpu/glaze_beauty_filter.h"

#include <cstdlib>

#include "engine/gpu/glaze_beauty_shader.h"
#include "engine/gpu/glaze_cpu_smoothing.h"
#include "platform/gl/context.h"

GlazeBeautyFilter::ShaderText GlazeBeautyFilter::loadShader() {
  ShaderText shader;
  // The returned buffer is released with std::free here; a null result leaves loaded false and
  // selects the passthrough shader.
  unsigned char* text = GlazeLoadBeautyShader();
  if (text) {
    shader.text = reinterpret_cast<const char*>(text);
    shader.loaded = true;
    std::free(text);
  } else {
    shader.text = platform::gl::kPassthroughFragmentShader;
  }
  return shader;
}

GlazeBeautyFilter::GlazeBeautyFilter() : GlazeBeautyFilter(loadShader()) {}

GlazeBeautyFilter::GlazeBeautyFilter(ShaderText shader) : ImageFilter(shader.text) {
  platform::gl::Context::shared().runSync([&] {
    // Uniform lookups run synchronously on the shared context and are skipped when no program was
    // built.
    if (!program_) return;
    singleStepOffsetLocation_ = program_->uniformIndex("singleStepOffset");
    paramsLocation_ = program_->uniformIndex("params");
  });
  // Smoothing is on only when the beauty shader loaded and its program is ready.
  smoothing_ = shader.loaded && programReady();
  setBeautyLevel(kGlazeDefaultBeautyLevels);
}

void GlazeBeautyFilter::setBeautyLevel(const std::array<float, 4>& level) {
  beautyLevel_ = glazeBeautyParams(level);
  setVec4("params", beautyLevel_[0], beautyLevel_[1], beautyLevel_[2], beautyLevel_[3]);
}

void GlazeBeautyFilter::setBeautyLevel(int red, int green, int blue, int alpha) {
  // Levels are percentages, e.g. 50 becomes 0.5 before glazeBeautyParams.
  setBeautyLevel({float(red / 100.0), float(green / 100.0), float(blue / 100.0), float(alpha / 100.0)});
}

void GlazeBeautyFilter::setTexelSize(platform::gl::Size size) {
  texelSize_ = size;
  setVec2("singleStepOffset", float(size.width), float(size.height));
}

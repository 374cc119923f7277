#pragma once
// Skin smoothing with four levels that the streamer sets. The shader comes from the enciphered
// resource (glaze_beauty_shader.h); without it the filter passes the picture on unchanged, so
// switching beauty on never stops the stream.

#include <array>

#include "platform/gl/image_filter.h"

class GlazeBeautyFilter : public platform::gl::ImageFilter {
 public:
  GlazeBeautyFilter();

  // Stores (1 - r, 1 - g, 1 - b, a) and sends it to the shader's "params".
  void setBeautyLevel(const std::array<float, 4>& level);
  void setBeautyLevel(int red, int green, int blue, int alpha);
  void setTexelSize(platform::gl::Size size);
  platform::gl::Size texelSize() const { return texelSize_; }
  std::array<float, 4> beautyLevel() const { return beautyLevel_; }
  bool smoothing() const { return smoothing_; }

 private:
  struct ShaderText {
    std::string text;
    bool loaded = false;
  };
  explicit GlazeBeautyFilter(ShaderText shader);
  static ShaderText loadShader();

  GLint singleStepOffsetLocation_ = -1;
  GLint paramsLocation_ = -1;
  std::array<float, 4> beautyLevel_{};
  platform::gl::Size texelSize_;
  bool smoothing_ = false;
};

#include "platform/gl/image_chain.h"

#include <algorithm>

#include "platform/gl/context.h"

namespace platform::gl {
namespace {

// Each row: top-left, top-right, bottom-left, bottom-right of the output, as (s, t) of the input.
constexpr float kCoordinates[8][8] = {
    {0, 0, 1, 0, 0, 1, 1, 1},  // none
    {1, 0, 1, 1, 0, 0, 0, 1},  // left: the output's top-left shows the input's top-right
    {0, 1, 0, 0, 1, 1, 1, 0},  // right: the output's top-left shows the input's bottom-left
    {0, 1, 1, 1, 0, 0, 1, 0},  // flip vertically
    {1, 0, 0, 0, 1, 1, 0, 1},  // flip horizontally
    {0, 0, 0, 1, 1, 0, 1, 1},  // right, mirrored left to right (the transpose)
    {1, 1, 1, 0, 0, 1, 0, 0},  // right, upside down (the anti-transpose)
    {1, 1, 0, 1, 1, 0, 0, 0},  // half turn
};

}  // namespace

const float kFullQuadVertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};

bool rotationSwapsWidthAndHeight(int rotation) {
  return rotation == kRotateLeft || rotation == kRotateRight ||
         rotation == kRotateRightFlipVertical || rotation == kRotateRightFlipHorizontal;
}

const float* textureCoordinatesForRotation(int rotation) {
  if (rotation < 0 || rotation > 7) rotation = 0;
  return kCoordinates[rotation];
}

ImageOutput::~ImageOutput() = default;

void ImageOutput::addTarget(const ImageInputPtr& target) {
  if (!target) return;
  Context::shared().runSync([&] {
    int index = target->nextAvailableTextureIndex();
    addTarget(target, index);
  });
}

void ImageOutput::addTarget(const ImageInputPtr& target, int textureIndex) {
  if (!target) return;
  Context::shared().runSync([&] {
    {
      std::lock_guard guard(mutex_);
      for (const auto& t : targets_)
        if (t.input == target) return;
      targets_.push_back({target, textureIndex});
    }
    targetAdded(target, textureIndex);
  });
}

void ImageOutput::removeTarget(const ImageInputPtr& target) {
  Context::shared().runSync([&] {
    std::lock_guard guard(mutex_);
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [&](const Target& t) { return t.input == target; }),
                   targets_.end());
  });
}

void ImageOutput::removeAllTargets() {
  Context::shared().runSync([&] {
    std::lock_guard guard(mutex_);
    targets_.clear();
  });
}

std::vector<ImageInputPtr> ImageOutput::targets() const {
  std::lock_guard guard(mutex_);
  std::vector<ImageInputPtr> list;
  for (const auto& t : targets_) list.push_back(t.input);
  return list;
}

std::vector<ImageOutput::Target> ImageOutput::targetList() const {
  std::lock_guard guard(mutex_);
  return targets_;
}

void ImageOutput::setInputFramebufferForTarget(const ImageInputPtr& target, int textureIndex) {
  target->setInputFramebuffer(outputFramebuffer_, textureIndex);
}

}  // namespace platform::gl

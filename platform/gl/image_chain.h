#pragma once
// The filter chain's plumbing: stages that produce framebuffers (outputs) hand them to
// their targets (inputs) together with the input size, the rotation of the picture and a
// new-frame notification. Everything here runs on the processing context's queue; target
// changes are carried out there too, so they never fall in the middle of a frame.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gl/framebuffer.h"
#include "platform/media/media_time.h"

namespace platform::gl {

using platform::media::MediaTime;

// Rotation codes: 0 none, 1 left, 2 right, 3 flip vertically, 4 flip horizontally,
// 5 right and flip vertically, 6 right and flip horizontally, 7 half turn.
enum Rotation : int {
  kNoRotation = 0,
  kRotateLeft = 1,
  kRotateRight = 2,
  kFlipVertical = 3,
  kFlipHorizontal = 4,
  kRotateRightFlipVertical = 5,
  kRotateRightFlipHorizontal = 6,
  kRotate180 = 7,
};

// Codes 1, 2, 5 and 6 turn the picture a quarter: width and height swap.
bool rotationSwapsWidthAndHeight(int rotation);

// Texture coordinates for the quad (-1,-1), (1,-1), (-1,1), (1,1), for a rotation code.
// y = -1 is the top row of a picture and t = 0 the first row of a texture.
const float* textureCoordinatesForRotation(int rotation);
extern const float kFullQuadVertices[8];

// Fill modes of the preview: stretch, fit inside keeping the aspect, fill keeping the aspect.
enum FillMode : int { kFillStretch = 0, kFillFit = 1, kFillFill = 2 };

class ImageInput {
 public:
  virtual ~ImageInput() = default;
  virtual void newFrameReadyAtTime(const MediaTime& time, int textureIndex) = 0;
  virtual void setInputFramebuffer(const FramebufferPtr& framebuffer, int textureIndex) = 0;
  virtual int nextAvailableTextureIndex() { return 0; }
  virtual void setInputSize(const Size& size, int textureIndex) = 0;
  virtual void setInputRotation(int rotation, int textureIndex) = 0;
  virtual Size maximumOutputSize() { return {}; }
  virtual void endProcessing() {}
  virtual bool shouldIgnoreUpdatesToThisTarget() { return false; }
  virtual bool enabled() { return true; }
  virtual bool wantsMonochromeInput() { return false; }
  virtual void setCurrentlyReceivingMonochromeInput(bool) {}
};

using ImageInputPtr = std::shared_ptr<ImageInput>;

class ImageOutput {
 public:
  virtual ~ImageOutput();

  // Run synchronously on the context queue.
  virtual void addTarget(const ImageInputPtr& target);
  virtual void addTarget(const ImageInputPtr& target, int textureIndex);
  virtual void removeTarget(const ImageInputPtr& target);
  virtual void removeAllTargets();
  std::vector<ImageInputPtr> targets() const;

  // Hands the output framebuffer to one target at its texture index.
  void setInputFramebufferForTarget(const ImageInputPtr& target, int textureIndex);

 protected:
  struct Target {
    ImageInputPtr input;
    int textureIndex;
  };
  // A snapshot for the frame in hand (taken on the queue).
  std::vector<Target> targetList() const;
  // Called on the queue when a target has been added, with its texture index.
  virtual void targetAdded(const ImageInputPtr&, int) {}

  FramebufferPtr outputFramebuffer_;

 private:
  mutable std::mutex mutex_;
  std::vector<Target> targets_;
};

}  // namespace platform::gl

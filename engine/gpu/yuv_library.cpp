// libyuv (the CPU chain's picture conversions) opened when one of its functions is first called:
// a start that shows no camera never maps it, nor the JPEG library it pulls in. It is one of the
// media libraries, checked with them before a broadcast or a movie starts.

#include <libyuv.h>

#include "platform/base/lazy_library.h"
#include "platform/media/media_libraries.h"

// Binds ZV_LAZY_FUNCTION to the Yuv entry of the media libraries, so every function declared below
// is looked up in that one library. The params list is the typed signature and args is the same
// names passed on, in the same order.
#define ZV_LAZY(result, name, params, args) \
  ZV_LAZY_FUNCTION(platform::media::mediaLibrary(platform::media::MediaLibrary::Yuv), result, name, params, args)

// Each entry repeats one libyuv signature twice: once with types and once as bare names. A
// function the CPU chain newly needs gets its own line here with both lists kept in step. For
// example, ARGBScale declares nine typed parameters and forwards exactly those nine names, the
// filtering mode last.
ZV_LAZY(int, ARGBScale, (const uint8_t* src_argb, int src_stride_argb, int src_width, int src_height, uint8_t* dst_argb, int dst_stride_argb, int dst_width, int dst_height, enum libyuv::FilterMode filtering), (src_argb, src_stride_argb, src_width, src_height, dst_argb, dst_stride_argb, dst_width, dst_height, filtering))
ZV_LAZY(int, ARGBToNV12, (const uint8_t* src_argb, int src_stride_argb, uint8_t* dst_y, int dst_stride_y, uint8_t* dst_uv, int dst_stride_uv, int width, int height), (src_argb, src_stride_argb, dst_y, dst_stride_y, dst_uv, dst_stride_uv, width, height))
ZV_LAZY(int, I420Scale, (const uint8_t* src_y, int src_stride_y, const uint8_t* src_u, int src_stride_u, const uint8_t* src_v, int src_stride_v, int src_width, int src_height, uint8_t* dst_y, int dst_stride_y, uint8_t* dst_u, int dst_stride_u, uint8_t* dst_v, int dst_stride_v, int dst_width, int dst_height, enum libyuv::FilterMode filtering), (src_y, src_stride_y, src_u, src_stride_u, src_v, src_stride_v, src_width, src_height, dst_y, dst_stride_y, dst_u, dst_stride_u, dst_v, dst_stride_v, dst_width, dst_height, filtering))
ZV_LAZY(int, I420ToARGB, (const uint8_t* src_y, int src_stride_y, const uint8_t* src_u, int src_stride_u, const uint8_t* src_v, int src_stride_v, uint8_t* dst_argb, int dst_stride_argb, int width, int height), (src_y, src_stride_y, src_u, src_stride_u, src_v, src_stride_v, dst_argb, dst_stride_argb, width, height))
ZV_LAZY(int, I420ToNV12, (const uint8_t* src_y, int src_stride_y, const uint8_t* src_u, int src_stride_u, const uint8_t* src_v, int src_stride_v, uint8_t* dst_y, int dst_stride_y, uint8_t* dst_uv, int dst_stride_uv, int width, int height), (src_y, src_stride_y, src_u, src_stride_u, src_v, src_stride_v, dst_y, dst_stride_y, dst_uv, dst_stride_uv, width, height))
ZV_LAZY(int, NV12ToARGB, (const uint8_t* src_y, int src_stride_y, const uint8_t* src_uv, int src_stride_uv, uint8_t* dst_argb, int dst_stride_argb, int width, int height), (src_y, src_stride_y, src_uv, src_stride_uv, dst_argb, dst_stride_argb, width, height))
ZV_LAZY(int, NV12ToI420Rotate, (const uint8_t* src_y, int src_stride_y, const uint8_t* src_uv, int src_stride_uv, uint8_t* dst_y, int dst_stride_y, uint8_t* dst_u, int dst_stride_u, uint8_t* dst_v, int dst_stride_v, int width, int height, enum libyuv::RotationMode mode), (src_y, src_stride_y, src_uv, src_stride_uv, dst_y, dst_stride_y, dst_u, dst_stride_u, dst_v, dst_stride_v, width, height, mode))
ZV_LAZY(int, ARGBRect, (uint8_t* dst_argb, int dst_stride_argb, int dst_x, int dst_y, int width, int height, uint32_t value), (dst_argb, dst_stride_argb, dst_x, dst_y, width, height, value))
ZV_LAZY(void, CopyPlane, (const uint8_t* src_y, int src_stride_y, uint8_t* dst_y, int dst_stride_y, int width, int height), (src_y, src_stride_y, dst_y, dst_stride_y, width, height))
ZV_LAZY(int, I420Mirror, (const uint8_t* src_y, int src_stride_y, const uint8_t* src_u, int src_stride_u, const uint8_t* src_v, int src_stride_v, uint8_t* dst_y, int dst_stride_y, uint8_t* dst_u, int dst_stride_u, uint8_t* dst_v, int dst_stride_v, int width, int height), (src_y, src_stride_y, src_u, src_stride_u, src_v, src_stride_v, dst_y, dst_stride_y, dst_u, dst_stride_u, dst_v, dst_stride_v, width, height))

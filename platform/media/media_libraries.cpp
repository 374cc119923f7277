// The media libraries (FFmpeg's and x264) are opened when a function of theirs is first called,
// not when the program starts: they and the hundred-odd libraries they pull in stay unmapped
// until a movie plays, a broadcast starts or a file is recorded. Each function the application
// calls is defined here with the library's own declaration and goes to the library's function,
// looked up when its library opens. libyuv (the CPU chain's picture conversions, and the JPEG
// library it pulls in) is of the set: its functions are defined beside the engine's GPU code.
//
// This is the one door to them: no function of theirs runs before its library opened and held
// every function the application calls in it. Until then, and for good when it fails, a call is
// refused and answers a failure its caller handles (AVERROR_EXTERNAL, a null pointer, -1); what
// acts on media asks checkMediaLibraries first, to refuse with the library's name and why.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <x264.h>
}

#include <cstdio>
#include <type_traits>

#include "platform/base/lazy_library.h"
#include "platform/media/media_libraries.h"

namespace platform::media {

namespace {

// The entries sit in the order of the MediaLibrary enumerators (Avutil, Avcodec, Avformat,
// Swscale, Swresample, X264, Yuv), because mediaLibrary indexes this array by the enumerator's
// value. A new library needs its enumerator and its entry at the same place. constinit makes the
// array initialized before any code runs, so a call from another file's static initializer still
// finds it. The FFmpeg and x264 names carry the version macro from the headers compiled against.
constinit LazyLibrary libraries[] = {
    {"libavutil.so." ZV_LAZY_TEXT(LIBAVUTIL_VERSION_MAJOR), "media library"},
    {"libavcodec.so." ZV_LAZY_TEXT(LIBAVCODEC_VERSION_MAJOR), "media library"},
    {"libavformat.so." ZV_LAZY_TEXT(LIBAVFORMAT_VERSION_MAJOR), "media library"},
    {"libswscale.so." ZV_LAZY_TEXT(LIBSWSCALE_VERSION_MAJOR), "media library"},
    {"libswresample.so." ZV_LAZY_TEXT(LIBSWRESAMPLE_VERSION_MAJOR), "media library"},
    {"libx264.so." ZV_LAZY_TEXT(X264_BUILD), "media library"},
    {"libyuv.so.0", "picture conversion library"},
};

}  // namespace

// There is no bounds check: the cast enumerator is the index, so an enumerator without a matching
// entry reads past the array.
LazyLibrary& mediaLibrary(MediaLibrary library) { return libraries[static_cast<int>(library)]; }

// All seven entries go to openAll at once, Yuv included, so a missing picture conversion library
// refuses the actions that ask this form.
bool checkMediaLibraries(std::string* error) { return LazyLibrary::openAll(libraries, error); }

// Each needed library is checked by itself, in the order given, and the check stops at the first
// failure. Libraries after that one stay unopened, and *error describes the failed one. An empty
// list answers true without opening anything, and a library named twice is simply checked again.
bool checkMediaLibraries(std::initializer_list<MediaLibrary> needed, std::string* error) {
  for (MediaLibrary library : needed) {
    // A pointer with a count of 1 makes a one-element range, so openAll sees only this library.
    if (!LazyLibrary::openAll({&mediaLibrary(library), 1}, error)) return false;
  }
  return true;
}

}  // namespace platform::media

namespace {

// What a refused call answers: FFmpeg's and x264's callers read a negative number as a failure
// (AVERROR_EXTERNAL names a library that failed), a null pointer, or a time stamp that is none.
template <typename Result>
Result refusedCall() {
  // The answer is chosen at compile time from the result type. int gives AVERROR_EXTERNAL.
  // int64_t, which only av_rescale_q returns among the functions below, gives AV_NOPTS_VALUE, so a
  // refused rescale reads as "no time stamp". Every other type, such as the pointers and void,
  // goes to lazyRefusal.
  if constexpr (std::is_same_v<Result, int>)
    return AVERROR_EXTERNAL;
  else if constexpr (std::is_same_v<Result, int64_t>)
    return AV_NOPTS_VALUE;
  else
    return platform::lazyRefusal<Result>();
}

// This text goes into the caller's buffer by the two hand-written functions below when their
// library cannot be used.
constexpr char kRefusedText[] = "the media library cannot be used";

}  // namespace

// Each use defines the function with the library's own signature and forwards args to it through
// the library named by the enumerator token. When the call is refused, it answers refusedCall for
// its result type instead. The parameter list and the argument list are passed separately because
// the macro cannot derive the one from the other.
#define ZV_LAZY(library, result, name, params, args)                                                                 \
  ZV_LAZY_FUNCTION_REFUSING(platform::media::mediaLibrary(platform::media::MediaLibrary::library), result, name, params, \
                            args, refusedCall<result>())

// Two that write a text their caller reads whatever they answer: a refused call writes its own.
ZV_LAZY_ENLIST(platform::media::mediaLibrary(platform::media::MediaLibrary::Avutil), av_strerror)
extern "C" int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
  // When the lookup produced an address, the call goes through it, cast to exactly this function's
  // signature.
  if (void* address = zv_lazy_av_strerror.address())
    return reinterpret_cast<int (*)(int, char*, size_t)>(address)(errnum, errbuf, errbuf_size);
  // Callers print errbuf whatever the return value is, so a refused call still leaves a terminated
  // text there. snprintf cuts it to fit: with errbuf_size 8 the buffer holds "the med" and the
  // terminator. A null or zero-sized buffer is left alone.
  if (errbuf && errbuf_size) std::snprintf(errbuf, errbuf_size, "%s", kRefusedText);
  // A negative answer is a failure for the caller, and AVERROR_EXTERNAL marks it as coming from an
  // outside library.
  return AVERROR_EXTERNAL;
}

// As with av_strerror, the function is enlisted with the avutil entry by hand, and its body is
// written out instead of using ZV_LAZY, so that a refusal can fill the line buffer.
ZV_LAZY_ENLIST(platform::media::mediaLibrary(platform::media::MediaLibrary::Avutil), av_log_format_line2)
extern "C" int av_log_format_line2(void* ptr, int level, const char* fmt, va_list vl, char* line, int line_size,
                                   int* print_prefix) {
  // The va_list is handed on untouched; only the library function reads the arguments from it.
  if (void* address = zv_lazy_av_log_format_line2.address())
    return reinterpret_cast<int (*)(void*, int, const char*, va_list, char*, int, int*)>(address)(
        ptr, level, fmt, vl, line, line_size, print_prefix);
  // line_size is an int, and it is tested as above zero before the conversion. Without that test,
  // a negative size would become a huge size_t and snprintf could write past the buffer.
  if (line && line_size > 0) std::snprintf(line, static_cast<size_t>(line_size), "%s", kRefusedText);
  // This is the same refusal answer that av_strerror gives, so either caller treats it as a
  // failure.
  return AVERROR_EXTERNAL;
}

// Each entry below names the library whose opening provides the function; av_packet_* go with
// Avcodec, for example, while av_rescale_q goes with Avutil. A refused call answers refusedCall
// for its result type: -1 for x264's int results is not used, since AVERROR_EXTERNAL, which is
// negative, serves every int.
ZV_LAZY(Avutil, int, av_channel_layout_copy, (AVChannelLayout *dst, const AVChannelLayout *src), (dst, src))
ZV_LAZY(Avutil, void, av_channel_layout_default, (AVChannelLayout *ch_layout, int nb_channels), (ch_layout, nb_channels))
ZV_LAZY(Avutil, void, av_channel_layout_uninit, (AVChannelLayout *channel_layout), (channel_layout))
ZV_LAZY(Avutil, void, av_freep, (void *ptr), (ptr))
ZV_LAZY(Avutil, int, av_dict_copy, (AVDictionary **dst, const AVDictionary *src, int flags), (dst, src, flags))
ZV_LAZY(Avutil, void, av_dict_free, (AVDictionary **m), (m))
ZV_LAZY(Avutil, int, av_dict_set, (AVDictionary **pm, const char *key, const char *value, int flags), (pm, key, value, flags))
ZV_LAZY(Avutil, int, av_dict_set_int, (AVDictionary **pm, const char *key, int64_t value, int flags), (pm, key, value, flags))
ZV_LAZY(Avformat, int, av_find_best_stream, (AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb, int related_stream, const AVCodec **decoder_ret, int flags), (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
ZV_LAZY(Avutil, AVFrame *, av_frame_alloc, (void), ())
ZV_LAZY(Avutil, void, av_frame_free, (AVFrame **frame), (frame))
ZV_LAZY(Avutil, int, av_frame_get_buffer, (AVFrame *frame, int align), (frame, align))
ZV_LAZY(Avutil, int, av_frame_make_writable, (AVFrame *frame), (frame))
ZV_LAZY(Avutil, void, av_frame_unref, (AVFrame *frame), (frame))
ZV_LAZY(Avformat, int, av_interleaved_write_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
ZV_LAZY(Avutil, void, av_log_set_level, (int level), (level))
ZV_LAZY(Avutil, void, av_log_set_callback, (void (*callback)(void *, int, const char *, va_list)), (callback))
ZV_LAZY(Avutil, void*, av_mallocz, (size_t size), (size))
ZV_LAZY(Avutil, int, av_opt_set_int, (void *obj, const char *name, int64_t val, int search_flags), (obj, name, val, search_flags))
ZV_LAZY(Avcodec, AVPacket *, av_packet_alloc, (void), ())
ZV_LAZY(Avcodec, void, av_packet_free, (AVPacket **pkt), (pkt))
ZV_LAZY(Avcodec, void, av_packet_rescale_ts, (AVPacket *pkt, AVRational tb_src, AVRational tb_dst), (pkt, tb_src, tb_dst))
ZV_LAZY(Avcodec, void, av_packet_unref, (AVPacket *pkt), (pkt))
ZV_LAZY(Avformat, int, av_read_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
ZV_LAZY(Avutil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
ZV_LAZY(Avformat, int, av_seek_frame, (AVFormatContext *s, int stream_index, int64_t timestamp, int flags), (s, stream_index, timestamp, flags))
ZV_LAZY(Avformat, int, av_write_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
ZV_LAZY(Avformat, int, av_write_trailer, (AVFormatContext *s), (s))
ZV_LAZY(Avcodec, AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec))
ZV_LAZY(Avcodec, const AVCodec *, avcodec_find_encoder_by_name, (const char *name), (name))
ZV_LAZY(Avcodec, void, avcodec_flush_buffers, (AVCodecContext *avctx), (avctx))
ZV_LAZY(Avcodec, void, avcodec_free_context, (AVCodecContext **avctx), (avctx))
ZV_LAZY(Avcodec, int, avcodec_open2, (AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options), (avctx, codec, options))
ZV_LAZY(Avcodec, int, avcodec_parameters_copy, (AVCodecParameters *dst, const AVCodecParameters *src), (dst, src))
ZV_LAZY(Avcodec, int, avcodec_parameters_to_context, (AVCodecContext *codec, const AVCodecParameters *par), (codec, par))
ZV_LAZY(Avcodec, int, avcodec_receive_frame, (AVCodecContext *avctx, AVFrame *frame), (avctx, frame))
ZV_LAZY(Avcodec, int, avcodec_receive_packet, (AVCodecContext *avctx, AVPacket *avpkt), (avctx, avpkt))
ZV_LAZY(Avcodec, int, avcodec_send_frame, (AVCodecContext *avctx, const AVFrame *frame), (avctx, frame))
ZV_LAZY(Avcodec, int, avcodec_send_packet, (AVCodecContext *avctx, const AVPacket *avpkt), (avctx, avpkt))
ZV_LAZY(Avformat, AVFormatContext *, avformat_alloc_context, (void), ())
ZV_LAZY(Avformat, int, avformat_alloc_output_context2, (AVFormatContext **ctx, const AVOutputFormat *oformat, const char *format_name, const char *filename), (ctx, oformat, format_name, filename))
ZV_LAZY(Avformat, void, avformat_close_input, (AVFormatContext **s), (s))
ZV_LAZY(Avformat, int, avformat_find_stream_info, (AVFormatContext *ic, AVDictionary **options), (ic, options))
ZV_LAZY(Avformat, void, avformat_free_context, (AVFormatContext *s), (s))
ZV_LAZY(Avformat, int, avformat_network_init, (void), ())
ZV_LAZY(Avformat, AVStream *, avformat_new_stream, (AVFormatContext *s, const AVCodec *c), (s, c))
ZV_LAZY(Avformat, int, avformat_open_input, (AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options), (ps, url, fmt, options))
ZV_LAZY(Avformat, int, avformat_write_header, (AVFormatContext *s, AVDictionary **options), (s, options))
ZV_LAZY(Avformat, AVIOContext *, avio_alloc_context, (unsigned char *buffer, int buffer_size, int write_flag, void *opaque, int (*read_packet)(void *opaque, uint8_t *buf, int buf_size), int (*write_packet)(void *opaque, uint8_t *buf, int buf_size), int64_t (*seek)(void *opaque, int64_t offset, int whence)), (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
ZV_LAZY(Avformat, int, avio_closep, (AVIOContext **s), (s))
ZV_LAZY(Avformat, void, avio_context_free, (AVIOContext **s), (s))
ZV_LAZY(Avformat, void, avio_flush, (AVIOContext *s), (s))
ZV_LAZY(Avformat, int, avio_open, (AVIOContext **s, const char *url, int flags), (s, url, flags))
ZV_LAZY(Avformat, int, avio_open2, (AVIOContext **s, const char *url, int flags, const AVIOInterruptCB *int_cb, AVDictionary **options), (s, url, flags, int_cb, options))
ZV_LAZY(Swresample, int, swr_alloc_set_opts2, (struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void *log_ctx), (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx))
ZV_LAZY(Swresample, int, swr_convert, (struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in , int in_count), (s, out, out_count, in, in_count))
ZV_LAZY(Swresample, void, swr_free, (struct SwrContext **s), (s))
ZV_LAZY(Swresample, int, swr_get_out_samples, (struct SwrContext *s, int in_samples), (s, in_samples))
ZV_LAZY(Swresample, int, swr_init, (struct SwrContext *s), (s))
ZV_LAZY(Swscale, void, sws_freeContext, (struct SwsContext *swsContext), (swsContext))
ZV_LAZY(Swscale, struct SwsContext *, sws_getCachedContext, (struct SwsContext *context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
ZV_LAZY(Swscale, const int *, sws_getCoefficients, (int colorspace), (colorspace))
ZV_LAZY(Swscale, int, sws_scale, (struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, uint8_t *const dst[], const int dstStride[]), (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
ZV_LAZY(Swscale, int, sws_setColorspaceDetails, (struct SwsContext *c, const int inv_table[4], int srcRange, const int table[4], int dstRange, int brightness, int contrast, int saturation), (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation))
ZV_LAZY(X264, void, x264_encoder_close, (x264_t* h), (h))
ZV_LAZY(X264, int, x264_encoder_encode, (x264_t* h, x264_nal_t** pp_nal, int* pi_nal, x264_picture_t* pic_in, x264_picture_t* pic_out), (h, pp_nal, pi_nal, pic_in, pic_out))
ZV_LAZY(X264, int, x264_encoder_headers, (x264_t* h, x264_nal_t** pp_nal, int* pi_nal), (h, pp_nal, pi_nal))
ZV_LAZY(X264, x264_t*, x264_encoder_open, (x264_param_t* param), (param))
ZV_LAZY(X264, void, x264_encoder_parameters, (x264_t* h, x264_param_t* param), (h, param))
ZV_LAZY(X264, int, x264_encoder_reconfig, (x264_t* h, x264_param_t* param), (h, param))
ZV_LAZY(X264, int, x264_param_apply_profile, (x264_param_t* param, const char* profile), (param, profile))
ZV_LAZY(X264, int, x264_param_default_preset, (x264_param_t* param, const char* preset, const char* tune), (param, preset, tune))
ZV_LAZY(X264, void, x264_picture_init, (x264_picture_t *pic), (pic))

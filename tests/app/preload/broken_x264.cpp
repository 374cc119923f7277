// A stand-in x264 that a test puts first on the library path under x264's file name: it loads,
// but has none of the encoder's functions, so neither the encoder nor FFmpeg's codec library
// (which links against x264) can be used.

extern "C" {
__attribute__((visibility("default"))) int zv_broken_x264_marker = 1;
}

# Every outside library, found once, as imported targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(X264 REQUIRED IMPORTED_TARGET x264)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(V4L2 REQUIRED IMPORTED_TARGET libv4l2)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
# The desktop window of zvlive --window.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# libyuv ships no pkg-config file in Debian.
find_library(YUV_LIBRARY yuv REQUIRED)
find_path(YUV_INCLUDE_DIR libyuv.h REQUIRED)
add_library(libyuv::libyuv INTERFACE IMPORTED)
target_link_libraries(libyuv::libyuv INTERFACE ${YUV_LIBRARY})
target_include_directories(libyuv::libyuv INTERFACE ${YUV_INCLUDE_DIR})
# The web engine behind the web views, drawing into shared memory.
pkg_check_modules(WPE REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wayland-server)
find_package(glm QUIET)
if(NOT TARGET glm::glm)
  add_library(glm::glm INTERFACE IMPORTED)
endif()

# cpp-httplib is a shared library in Debian.
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(httplib::httplib INTERFACE IMPORTED)
target_link_libraries(httplib::httplib INTERFACE ${HTTPLIB_LIBRARY} Threads::Threads)

if(ZV_BUILD_TESTS OR ZV_BUILD_BENCH)
  find_package(GTest REQUIRED)
  find_package(OpenSSL REQUIRED)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()
if(ZV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

#pragma once
// The GL libraries (EGL and OpenGL ES 2.0), opened when the GL context is first brought up (see
// gl_library.cpp): a start that draws nothing with GL (the login screen draws with cairo) never
// maps them nor the driver they pull in.

#include <string>

#include "platform/base/lazy_library.h"

namespace platform::gl {

enum class GlLibrary { Egl, Gles };

LazyLibrary& glLibrary(GlLibrary library);

// Opens both with every function the program calls in them: false, with *error naming the
// library and what it lacks, when one cannot be used.
bool openGlLibraries(std::string* error);

}  // namespace platform::gl

// Each EGL and OpenGL ES function the program calls, defined with the library's own declaration
// and going to the library's function, looked up when the library opens.

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "platform/gl/gl_library.h"

namespace platform::gl {

namespace {

// Indexed by GlLibrary, so the order must match the enum: Egl first, Gles second. constinit makes
// the table constant-initialized, so glLibrary() works even during other files' static
// initialization.
constinit LazyLibrary libraries[] = {
    {"libEGL.so.1", "GL library"},
    {"libGLESv2.so.2", "GL library"},
};

}  // namespace

// No range check: the enum value indexes the table directly, so only the two GlLibrary values are
// valid.
LazyLibrary& glLibrary(GlLibrary library) { return libraries[static_cast<int>(library)]; }

// Called from Context::bringUp() on the context's thread; a false result there leaves the context
// invalid.
bool openGlLibraries(std::string* error) { return LazyLibrary::openAll(libraries, error); }

}  // namespace platform::gl

// The first argument is a GlLibrary enumerator name (Egl or Gles) picking the library; params is
// the parenthesized parameter list and args the same names passed on.
#define ZV_LAZY(library, result, name, params, args) \
  ZV_LAZY_FUNCTION(platform::gl::glLibrary(platform::gl::GlLibrary::library), result, name, params, args)

// Each entry repeats one function's header declaration under the library that exports it; a GL or
// EGL call added elsewhere needs its entry here. eglGetProcAddress is listed too, so the extension
// lookup in bringUp() also goes through the opened library.
ZV_LAZY(Egl, EGLBoolean, eglBindAPI, (EGLenum api), (api))
ZV_LAZY(Egl, EGLBoolean, eglChooseConfig, (EGLDisplay dpy, const EGLint *attrib_list, EGLConfig *configs, EGLint config_size, EGLint *num_config), (dpy, attrib_list, configs, config_size, num_config))
ZV_LAZY(Egl, EGLContext, eglCreateContext, (EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint *attrib_list), (dpy, config, share_context, attrib_list))
ZV_LAZY(Egl, EGLBoolean, eglDestroyContext, (EGLDisplay dpy, EGLContext ctx), (dpy, ctx))
ZV_LAZY(Egl, EGLContext, eglGetCurrentContext, (void), ())
ZV_LAZY(Egl, EGLint, eglGetError, (void), ())
ZV_LAZY(Egl, __eglMustCastToProperFunctionPointerType, eglGetProcAddress, (const char *procname), (procname))
ZV_LAZY(Egl, EGLBoolean, eglInitialize, (EGLDisplay dpy, EGLint *major, EGLint *minor), (dpy, major, minor))
ZV_LAZY(Egl, EGLBoolean, eglMakeCurrent, (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx), (dpy, draw, read, ctx))
ZV_LAZY(Egl, EGLBoolean, eglReleaseThread, (void), ())
ZV_LAZY(Gles, void, glActiveTexture, (GLenum texture), (texture))
ZV_LAZY(Gles, void, glAttachShader, (GLuint program, GLuint shader), (program, shader))
ZV_LAZY(Gles, void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar *name), (program, index, name))
ZV_LAZY(Gles, void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))
ZV_LAZY(Gles, void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
ZV_LAZY(Gles, void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))
ZV_LAZY(Gles, GLenum, glCheckFramebufferStatus, (GLenum target), (target))
ZV_LAZY(Gles, void, glClear, (GLbitfield mask), (mask))
ZV_LAZY(Gles, void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))
ZV_LAZY(Gles, void, glCompileShader, (GLuint shader), (shader))
ZV_LAZY(Gles, void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height))
ZV_LAZY(Gles, GLuint, glCreateProgram, (void), ())
ZV_LAZY(Gles, GLuint, glCreateShader, (GLenum type), (type))
ZV_LAZY(Gles, void, glDeleteFramebuffers, (GLsizei n, const GLuint *framebuffers), (n, framebuffers))
ZV_LAZY(Gles, void, glDeleteProgram, (GLuint program), (program))
ZV_LAZY(Gles, void, glDeleteShader, (GLuint shader), (shader))
ZV_LAZY(Gles, void, glDeleteTextures, (GLsizei n, const GLuint *textures), (n, textures))
ZV_LAZY(Gles, void, glDisable, (GLenum cap), (cap))
ZV_LAZY(Gles, void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
ZV_LAZY(Gles, void, glEnable, (GLenum cap), (cap))
ZV_LAZY(Gles, void, glEnableVertexAttribArray, (GLuint index), (index))
ZV_LAZY(Gles, void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level))
ZV_LAZY(Gles, void, glGenFramebuffers, (GLsizei n, GLuint *framebuffers), (n, framebuffers))
ZV_LAZY(Gles, void, glGenTextures, (GLsizei n, GLuint *textures), (n, textures))
ZV_LAZY(Gles, GLenum, glGetError, (void), ())
ZV_LAZY(Gles, void, glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog), (program, bufSize, length, infoLog))
ZV_LAZY(Gles, void, glGetProgramiv, (GLuint program, GLenum pname, GLint *params), (program, pname, params))
ZV_LAZY(Gles, void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog), (shader, bufSize, length, infoLog))
ZV_LAZY(Gles, void, glGetShaderiv, (GLuint shader, GLenum pname, GLint *params), (shader, pname, params))
ZV_LAZY(Gles, const GLubyte *, glGetString, (GLenum name), (name))
ZV_LAZY(Gles, GLint, glGetUniformLocation, (GLuint program, const GLchar *name), (program, name))
ZV_LAZY(Gles, void, glLinkProgram, (GLuint program), (program))
ZV_LAZY(Gles, void, glPixelStorei, (GLenum pname, GLint param), (pname, param))
ZV_LAZY(Gles, void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels), (x, y, width, height, format, type, pixels))
ZV_LAZY(Gles, void, glShaderSource, (GLuint shader, GLsizei count, const GLchar *const*string, const GLint *length), (shader, count, string, length))
ZV_LAZY(Gles, void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void *pixels), (target, level, internalformat, width, height, border, format, type, pixels))
ZV_LAZY(Gles, void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
ZV_LAZY(Gles, void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels))
ZV_LAZY(Gles, void, glUniform1f, (GLint location, GLfloat v0), (location, v0))
ZV_LAZY(Gles, void, glUniform1i, (GLint location, GLint v0), (location, v0))
ZV_LAZY(Gles, void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))
ZV_LAZY(Gles, void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), (location, v0, v1, v2, v3))
ZV_LAZY(Gles, void, glUniform4fv, (GLint location, GLsizei count, const GLfloat *value), (location, count, value))
ZV_LAZY(Gles, void, glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value), (location, count, transpose, value))
ZV_LAZY(Gles, void, glUseProgram, (GLuint program), (program))
ZV_LAZY(Gles, void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer), (index, size, type, normalized, stride, pointer))
ZV_LAZY(Gles, void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

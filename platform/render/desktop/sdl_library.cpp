// Each SDL function the desktop window calls, defined with SDL's own declaration and going to
// the library's function, looked up on its first call.

#include <SDL.h>

#include "platform/render/desktop/sdl_library.h"

namespace platform::render::desktop {

namespace {
// constinit makes this object constant-initialized, so it already exists when any other file's
// static initializer reaches windowLibrary(); per sdl_library.h the library itself is loaded only
// when the first window is made, not here.
constinit LazyLibrary library{"libSDL2-2.0.so.0", "window library"};
}  // namespace

// The one shared LazyLibrary sits in an unnamed namespace, so other files and the ZV_LAZY lines
// below can reach it only through this accessor.
LazyLibrary& windowLibrary() { return library; }

}  // namespace platform::render::desktop

// The macro fixes the library argument of ZV_LAZY_FUNCTION. It is used at global scope, outside
// the namespace, so each definition lands where SDL.h declares the function.
#define ZV_LAZY(result, name, params, args) \
  ZV_LAZY_FUNCTION(platform::render::desktop::windowLibrary(), result, name, params, args)

// Each line gives the return type, the name, the parameter list exactly as SDL.h declares it, and
// the same names in the same order to pass on; a parameterless function takes (void) and ().
// SDL_UpperBlit appears because SDL.h defines SDL_BlitSurface as a macro for it. A new SDL call
// from the desktop window needs its own line here.
ZV_LAZY(SDL_Surface*, SDL_ConvertSurfaceFormat, (SDL_Surface* src, Uint32 pixel_format, Uint32 flags), (src, pixel_format, flags))
ZV_LAZY(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom, (void* pixels, int width, int height, int depth, int pitch, Uint32 format), (pixels, width, height, depth, pitch, format))
ZV_LAZY(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags))
ZV_LAZY(void, SDL_DestroyWindow, (SDL_Window* window), (window))
ZV_LAZY(void, SDL_free, (void* mem), (mem))
ZV_LAZY(int, SDL_FillRect, (SDL_Surface* dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color))
ZV_LAZY(void, SDL_FreeSurface, (SDL_Surface* surface), (surface))
ZV_LAZY(char*, SDL_GetClipboardText, (void), ())
ZV_LAZY(int, SDL_GetCurrentDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))
ZV_LAZY(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
ZV_LAZY(const char*, SDL_GetError, (void), ())
ZV_LAZY(SDL_Keymod, SDL_GetModState, (void), ())
ZV_LAZY(char*, SDL_GetPrimarySelectionText, (void), ())
ZV_LAZY(int, SDL_GetWindowBordersSize, (SDL_Window* window, int* top, int* left, int* bottom, int* right), (window, top, left, bottom, right))
ZV_LAZY(int, SDL_GetWindowDisplayIndex, (SDL_Window* window), (window))
ZV_LAZY(void, SDL_GetWindowPosition, (SDL_Window* window, int* x, int* y), (window, x, y))
ZV_LAZY(Uint32, SDL_GetWindowID, (SDL_Window* window), (window))
ZV_LAZY(void, SDL_GetWindowSize, (SDL_Window* window, int* w, int* h), (window, w, h))
ZV_LAZY(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window* window), (window))
ZV_LAZY(int, SDL_InitSubSystem, (Uint32 flags), (flags))
ZV_LAZY(int, SDL_LockSurface, (SDL_Surface* surface), (surface))
ZV_LAZY(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b))
ZV_LAZY(int, SDL_PollEvent, (SDL_Event* event), (event))
ZV_LAZY(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
ZV_LAZY(int, SDL_SetClipboardText, (const char* text), (text))
ZV_LAZY(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
ZV_LAZY(int, SDL_SetPrimarySelectionText, (const char* text), (text))
ZV_LAZY(int, SDL_SetSurfaceBlendMode, (SDL_Surface* surface, SDL_BlendMode blendMode), (surface, blendMode))
ZV_LAZY(void, SDL_SetWindowPosition, (SDL_Window* window, int x, int y), (window, x, y))
ZV_LAZY(void, SDL_SetWindowSize, (SDL_Window* window, int w, int h), (window, w, h))
ZV_LAZY(void, SDL_StartTextInput, (void), ())
ZV_LAZY(void, SDL_StopTextInput, (void), ())
ZV_LAZY(void, SDL_UnlockSurface, (SDL_Surface* surface), (surface))
ZV_LAZY(int, SDL_UpdateWindowSurface, (SDL_Window* window), (window))
ZV_LAZY(int, SDL_UpperBlit, (SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect), (src, srcrect, dst, dstrect))

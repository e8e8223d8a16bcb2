// SDL's functions that the engine calls, each forwarding to SDL's own in its library, which the
// first call opens: a process that never opens a window, an audio device or a controller never
// loads SDL (nor the window, audio and desktop libraries it pulls in).
#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "engine/core/fault.hpp"

namespace platform_sdl {

namespace {

constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

struct Library {
    void* handle = nullptr;
    std::string error;  // why it could not be opened
};

const Library& library() {
    static const Library lib = [] {
        Library l;
        l.handle = dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) l.error = std::string("SDL cannot be loaded: ") + dlerror();
        return l;
    }();
    return lib;
}

// SDL's own definition of `name`. Only the start of a subsystem may find the library missing; every
// other call comes after one succeeded.
template <class F>
F real(const char* name) {
    const Library& lib = library();
    if (!lib.handle) engine_core::fault("SDL called while its library is missing: " + lib.error);
    void* symbol = dlsym(lib.handle, name);
    if (!symbol) engine_core::fault(std::string("SDL's library lacks ") + name);
    return reinterpret_cast<F>(symbol);
}

}  // namespace

}  // namespace platform_sdl

// Each definition keeps SDL's declaration (the compiler refuses one that differs) and looks its
// function up once.
#define ENGINE_SDL_FORWARD(RESULT, NAME, PARAMETERS, ARGUMENTS)                 \
    RESULT SDLCALL NAME PARAMETERS {                                            \
        static const auto forward = platform_sdl::real<decltype(&NAME)>(#NAME); \
        return forward ARGUMENTS;                                               \
    }

// Where the library is missing, starting a subsystem fails with the loader's reason, which
// SDL_GetError then reports; quitting and freeing have nothing to do.
int SDLCALL SDL_InitSubSystem(Uint32 flags) {
    if (!platform_sdl::library().handle) return -1;
    static const auto forward = platform_sdl::real<decltype(&SDL_InitSubSystem)>("SDL_InitSubSystem");
    return forward(flags);
}
const char* SDLCALL SDL_GetError(void) {
    if (!platform_sdl::library().handle) return platform_sdl::library().error.c_str();
    static const auto forward = platform_sdl::real<decltype(&SDL_GetError)>("SDL_GetError");
    return forward();
}
void SDLCALL SDL_QuitSubSystem(Uint32 flags) {
    if (!platform_sdl::library().handle) return;
    static const auto forward = platform_sdl::real<decltype(&SDL_QuitSubSystem)>("SDL_QuitSubSystem");
    forward(flags);
}
void SDLCALL SDL_free(void* mem) {
    if (!platform_sdl::library().handle) return;
    static const auto forward = platform_sdl::real<decltype(&SDL_free)>("SDL_free");
    forward(mem);
}

// Windows and GL contexts.
ENGINE_SDL_FORWARD(SDL_Window*, SDL_CreateWindow,
                   (const char* title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags))
ENGINE_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window))
ENGINE_SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
ENGINE_SDL_FORWARD(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))
ENGINE_SDL_FORWARD(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))
ENGINE_SDL_FORWARD(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
ENGINE_SDL_FORWARD(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
ENGINE_SDL_FORWARD(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
ENGINE_SDL_FORWARD(int, SDL_GetWindowBordersSize,
                   (SDL_Window * window, int* top, int* left, int* bottom, int* right),
                   (window, top, left, bottom, right))
ENGINE_SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
ENGINE_SDL_FORWARD(int, SDL_SetWindowHitTest, (SDL_Window * window, SDL_HitTest callback, void* data),
                   (window, callback, data))
ENGINE_SDL_FORWARD(int, SDL_GetDisplayUsableBounds, (int display, SDL_Rect* rect), (display, rect))
ENGINE_SDL_FORWARD(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))
ENGINE_SDL_FORWARD(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
ENGINE_SDL_FORWARD(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))
ENGINE_SDL_FORWARD(SDL_Window*, SDL_GL_GetCurrentWindow, (void), ())
ENGINE_SDL_FORWARD(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
ENGINE_SDL_FORWARD(int, SDL_GL_SetSwapInterval, (int interval), (interval))
ENGINE_SDL_FORWARD(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))
ENGINE_SDL_FORWARD(void, SDL_GL_SwapWindow, (SDL_Window * window), (window))

// Events, text input and the clipboard.
ENGINE_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event))
ENGINE_SDL_FORWARD(int, SDL_WaitEvent, (SDL_Event * event), (event))
ENGINE_SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
ENGINE_SDL_FORWARD(int, SDL_PushEvent, (SDL_Event * event), (event))
ENGINE_SDL_FORWARD(int, SDL_PeepEvents,
                   (SDL_Event * events, int count, SDL_eventaction action, Uint32 min_type, Uint32 max_type),
                   (events, count, action, min_type, max_type))
ENGINE_SDL_FORWARD(Uint32, SDL_RegisterEvents, (int count), (count))
ENGINE_SDL_FORWARD(void, SDL_StartTextInput, (void), ())
ENGINE_SDL_FORWARD(char*, SDL_GetClipboardText, (void), ())
ENGINE_SDL_FORWARD(SDL_bool, SDL_HasClipboardText, (void), ())
ENGINE_SDL_FORWARD(int, SDL_SetClipboardText, (const char* text), (text))

// Audio output.
ENGINE_SDL_FORWARD(int, SDL_GetDefaultAudioInfo, (char** name, SDL_AudioSpec* spec, int iscapture),
                   (name, spec, iscapture))
ENGINE_SDL_FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
                   (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                    int allowed_changes),
                   (device, iscapture, desired, obtained, allowed_changes))
ENGINE_SDL_FORWARD(SDL_AudioStatus, SDL_GetAudioDeviceStatus, (SDL_AudioDeviceID device), (device))
ENGINE_SDL_FORWARD(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID device, int pause_on), (device, pause_on))
ENGINE_SDL_FORWARD(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID device), (device))

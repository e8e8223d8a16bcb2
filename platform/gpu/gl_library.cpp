// epoxy's library, opened when the first adapter is asked for, so that a process that never draws
// never loads it (nor, through it, the GL and EGL libraries). The layer calls GL and EGL through
// epoxy's function pointers; the program holds its own copy of each pointer the layer uses, taken
// from the library once it is open. A function the layer starts to call is added to the list
// below (the link names the missing one: "undefined symbol: epoxy_glName").
#include "platform/gpu/gl_library.hpp"

#include <dlfcn.h>

#include "platform/gpu/internal.hpp"

// The pointers, one definition for each of epoxy's declarations.
#define ENGINE_EPOXY_POINTERS(X)                     \
    X(eglBindAPI)                                    \
    X(eglCreateContext)                              \
    X(eglDestroyContext)                             \
    X(eglGetError)                                   \
    X(eglGetPlatformDisplayEXT)                      \
    X(eglInitialize)                                 \
    X(eglMakeCurrent)                                \
    X(glAttachShader)                                \
    X(glBindBuffer)                                  \
    X(glBindBufferRange)                             \
    X(glBindFramebuffer)                             \
    X(glBindImageTexture)                            \
    X(glBindSampler)                                 \
    X(glBindTextureUnit)                             \
    X(glBindVertexArray)                             \
    X(glBlendColor)                                  \
    X(glBlendEquationSeparatei)                      \
    X(glBlendFuncSeparatei)                          \
    X(glBlitNamedFramebuffer)                        \
    X(glCheckNamedFramebufferStatus)                 \
    X(glClearNamedBufferData)                        \
    X(glClearNamedBufferSubData)                     \
    X(glClearNamedFramebufferfi)                     \
    X(glClearNamedFramebufferfv)                     \
    X(glClearNamedFramebufferuiv)                    \
    X(glClipControl)                                 \
    X(glColorMaski)                                  \
    X(glCompileShader)                               \
    X(glCopyNamedBufferSubData)                      \
    X(glCreateBuffers)                               \
    X(glCreateFramebuffers)                          \
    X(glCreateProgram)                               \
    X(glCreateSamplers)                              \
    X(glCreateShader)                                \
    X(glCreateTextures)                              \
    X(glCreateVertexArrays)                          \
    X(glCullFace)                                    \
    X(glDebugMessageCallback)                        \
    X(glDeleteBuffers)                               \
    X(glDeleteFramebuffers)                          \
    X(glDeleteProgram)                               \
    X(glDeleteQueries)                               \
    X(glDeleteSamplers)                              \
    X(glDeleteShader)                                \
    X(glDeleteTextures)                              \
    X(glDeleteVertexArrays)                          \
    X(glDepthFunc)                                   \
    X(glDepthMask)                                   \
    X(glDepthRangeIndexed)                           \
    X(glDetachShader)                                \
    X(glDisable)                                     \
    X(glDisablei)                                    \
    X(glDispatchCompute)                             \
    X(glDispatchComputeIndirect)                     \
    X(glDrawArraysIndirect)                          \
    X(glDrawArraysInstancedBaseInstance)             \
    X(glDrawElementsInstancedBaseVertexBaseInstance) \
    X(glEnable)                                      \
    X(glEnableVertexArrayAttrib)                     \
    X(glEnablei)                                     \
    X(glFinish)                                      \
    X(glFlush)                                       \
    X(glFrontFace)                                   \
    X(glGenQueries)                                  \
    X(glGenTextures)                                 \
    X(glGetGraphicsResetStatus)                      \
    X(glGetInteger64v)                               \
    X(glGetIntegeri_v)                               \
    X(glGetIntegerv)                                 \
    X(glGetNamedBufferSubData)                       \
    X(glGetProgramInfoLog)                           \
    X(glGetProgramiv)                                \
    X(glGetQueryBufferObjectui64v)                   \
    X(glGetShaderInfoLog)                            \
    X(glGetShaderiv)                                 \
    X(glGetString)                                   \
    X(glGetTextureSubImage)                          \
    X(glInvalidateNamedFramebufferData)              \
    X(glLinkProgram)                                 \
    X(glMemoryBarrier)                               \
    X(glMultiDrawElementsIndirect)                   \
    X(glMultiDrawElementsIndirectCountARB)           \
    X(glNamedBufferStorage)                          \
    X(glNamedBufferSubData)                          \
    X(glNamedFramebufferDrawBuffer)                  \
    X(glNamedFramebufferDrawBuffers)                 \
    X(glNamedFramebufferReadBuffer)                  \
    X(glNamedFramebufferTexture)                     \
    X(glNamedFramebufferTextureLayer)                \
    X(glObjectLabel)                                 \
    X(glPixelStorei)                                 \
    X(glPolygonOffsetClamp)                          \
    X(glQueryCounter)                                \
    X(glSampleMaski)                                 \
    X(glSamplerParameterf)                           \
    X(glSamplerParameteri)                           \
    X(glScissor)                                     \
    X(glShaderSource)                                \
    X(glTextureParameteri)                           \
    X(glTextureStorage1D)                            \
    X(glTextureStorage2D)                            \
    X(glTextureStorage2DMultisample)                 \
    X(glTextureStorage3D)                            \
    X(glTextureStorage3DMultisample)                 \
    X(glTextureSubImage1D)                           \
    X(glTextureSubImage2D)                           \
    X(glTextureSubImage3D)                           \
    X(glTextureView)                                 \
    X(glUseProgram)                                  \
    X(glVertexArrayAttribBinding)                    \
    X(glVertexArrayAttribFormat)                     \
    X(glVertexArrayAttribIFormat)                    \
    X(glVertexArrayBindingDivisor)                   \
    X(glVertexArrayElementBuffer)                    \
    X(glVertexArrayVertexBuffer)                     \
    X(glViewportIndexedf)

// Defines the program's own pointer for one name, null until open_epoxy fills it. The type comes
// from epoxy's declaration, so a name the epoxy headers don't declare fails to compile. Pasting
// with ## uses the name as spelled, which matters because epoxy's headers define names such as
// glFlush as macros for epoxy_glFlush; passing the list through a further macro layer would expand
// them first and paste the prefix twice.
#define ENGINE_EPOXY_DEFINE(name) decltype(epoxy_##name) epoxy_##name = nullptr;
// This stands at global scope, where epoxy declares the pointers; inside the namespace it would
// make new variables that callers never see. The null values are constant initialization, so no
// start-up code can overwrite pointers that have already been loaded.
ENGINE_EPOXY_POINTERS(ENGINE_EPOXY_DEFINE)

namespace platform_gpu::detail {

namespace {

constexpr const char* EPOXY_LIBRARY = "libepoxy.so.0";

// Holds the entry points that epoxy exports as ordinary functions rather than as pointer
// variables, which is why they can't go in the list above. The two forwarding functions at the end
// of the file call through them.
struct Functions {
    bool (*has_gl_extension)(const char*) = nullptr;
    int (*gl_version)() = nullptr;
};
// Written only by open_epoxy, which load_gl runs once; threads that have returned from load_gl can
// read it without a lock.
Functions functions;

// Opens the library and fills both the pointers of the list and the functions struct. It looks up
// every name before it decides on failure, so one error reports all that is missing. On such a
// failure the symbols that were found stay set, so callers must go by the result and not by
// whether a pointer is null.
std::expected<void, GpuError> open_epoxy() {
    // RTLD_NOW resolves the library's own undefined symbols here, so a broken install fails as an
    // error now and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookup of libraries loaded afterwards. The handle is not closed, because the pointers taken
    // below lead into the library.
    void* library = dlopen(EPOXY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // dlerror describes the latest dl failure and clears it when read, so it has to be called
    // before any other dl function.
    if (!library) return unavailable(std::string("OpenGL cannot be loaded: ") + dlerror());
    std::string missing;
    // Looks up one symbol and notes its name if absent. With epoxy_glFlush and epoxy_gl_version
    // absent, missing ends as "epoxy_glFlush, epoxy_gl_version".
    const auto find = [&](const char* name) -> void* {
        void* symbol = dlsym(library, name);
        if (!symbol) missing += (missing.empty() ? "" : ", ") + std::string(name);
        return symbol;
    };
// The symbol here is a variable, so dlsym gives the address of the library's pointer, and the
// value must be read through it. Casting the address itself to a function pointer would make calls
// jump into data. Reading the pointer calls no GL, so no context need be current.
#define ENGINE_EPOXY_TAKE(name) \
    if (void* symbol = find("epoxy_" #name)) epoxy_##name = *static_cast<decltype(epoxy_##name)*>(symbol);
    ENGINE_EPOXY_POINTERS(ENGINE_EPOXY_TAKE)
    functions.has_gl_extension = reinterpret_cast<bool (*)(const char*)>(find("epoxy_has_gl_extension"));
    functions.gl_version = reinterpret_cast<int (*)()>(find("epoxy_gl_version"));
    if (!missing.empty()) return unavailable(std::string(EPOXY_LIBRARY) + " lacks " + missing);
    return {};
}

}  // namespace

// Must have returned success before any GL or EGL call is made through the pointers, since they
// are null until then.
std::expected<void, GpuError> load_gl() {
    // A local static is initialized once, and threads that arrive meanwhile wait for it. A failure
    // is kept too: later calls return the same error without trying the library again.
    static const std::expected<void, GpuError> loaded = open_epoxy();
    return loaded;
}

}  // namespace platform_gpu::detail

// Defined under epoxy's own name so that code written against its header links without the
// library. The lookup above searches from the library's handle, so it finds the library's function
// and not this one, which would call itself forever.
bool epoxy_has_gl_extension(const char* extension) {
    return platform_gpu::detail::functions.has_gl_extension(extension);
}

// Like the function above, it calls through a pointer that is null until load_gl succeeds, and it
// needs a current context to ask about. The result is ten times the major version plus the minor,
// so GL 4.5 gives 45.
int epoxy_gl_version(void) {
    return platform_gpu::detail::functions.gl_version();
}

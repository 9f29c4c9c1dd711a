#include "SlideShow/SessionContext.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

KR_DEFINE_CLASS(SessionContext, NSObject)

namespace {

constexpr size_t kClipWarningDepth = 10;

std::recursive_mutex &openGLLock() {
    static std::recursive_mutex lock;
    return lock;
}

// A float as an int, truncated toward zero; NaN is 0 and the ends saturate.
int truncToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

long truncToLong(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233715e18f) return std::numeric_limits<long>::max();
    if (v <= -9.2233720e18f) return std::numeric_limits<long>::min();
    return static_cast<long>(v);
}

struct MachineFacts {
    bool rage128 = false;
    bool rectangleTextures = false;
    int64_t videoMemory = 0;
    int cpuCount = 1;
    unsigned long cpuSpeed = 0;
};

MachineFacts &machineFacts() {
    static MachineFacts facts;
    return facts;
}

bool currentHasExtension(const char *name) {
    const char *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    size_t n = std::strlen(name);
    for (const char *p = all; (p = std::strstr(p, name)); p += n) {
        bool startsWord = p == all || p[-1] == ' ';
        bool endsWord = p[n] == '\0' || p[n] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Runs probe with a context of its own current, then makes the previously
// current context current again.
template <class F>
void withProbeContext(F probe) {
    KROpenGLLockScope lock;
    NSOpenGLContext *previous = NSOpenGLContext::currentContext();
    Ref<NSOpenGLContext> probeContext = NSOpenGLContext::contextWithFormat(NSOpenGLView::defaultPixelFormat().get(), nullptr);
    if (probeContext) {
        probeContext->makeCurrentContext();
        probe();
    }
    probeContext = nullptr;
    if (previous) previous->makeCurrentContext();
    else NSOpenGLContext::clearCurrentContext();
}

int64_t physicalMemory() {
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    if (pages > std::numeric_limits<int64_t>::max() / pageSize) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(pages) * pageSize;
}

}  // namespace

// -- Renderer facts -----------------------------------------------------------------------------

bool KRCurrentRendererIsSoftware() {
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    for (const char *name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (strcasestr(renderer, name)) return true;
    }
    return false;
}

int64_t KRCurrentRendererVideoMemory() {
    constexpr GLenum kDedicatedVideoMemoryKiB = 0x9047;  // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
    if (currentHasExtension("GL_NVX_gpu_memory_info")) {
        GLint kib = 0;
        glGetIntegerv(kDedicatedVideoMemoryKiB, &kib);
        if (kib > 0) return static_cast<int64_t>(kib) * 1024;
    }
    return KRCurrentRendererIsSoftware() ? physicalMemory() : 0;
}

uint64_t GLRendererVideoMemory() {
    int64_t bytes = 0;
    withProbeContext([&] { bytes = KRCurrentRendererVideoMemory(); });
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

int64_t GLRendererTextureMemory() {
    int64_t bytes = 0;
    withProbeContext([&] { bytes = KRCurrentRendererVideoMemory(); });
    return bytes;
}

int GLRendererIsAccelerated() {
    int accelerated = 0;
    withProbeContext([&] { accelerated = glGetString(GL_RENDERER) && !KRCurrentRendererIsSoftware() ? 1 : 0; });
    return accelerated;
}

unsigned long KRProcessorClockMHz() {
    std::ifstream cpufreq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    unsigned long kHz = 0;
    if (cpufreq >> kHz && kHz > 0) return kHz / 1000;
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("cpu MHz", 0) != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        double mhz = std::strtod(line.c_str() + colon + 1, nullptr);
        if (mhz > 0 && mhz < 1e9) return static_cast<unsigned long>(mhz);
    }
    return 0;
}

// -- Creation ---------------------------------------------------------------------------------

Ref<SessionContext> SessionContext::sessionWithSlideRect(NSRect slideRect, NSSize displaySize, int depth,
                                                         NSOpenGLPixelFormat *pixelFormat) {
    NSOpenGLContext *current = NSOpenGLContext::currentContext();
    if (!current) return nullptr;
    auto session = makeRef<SessionContext>();
    {
        KROpenGLLockScope lock;
        session->mSlideRect = slideRect;
        session->mDisplaySize = displaySize;
        session->mDepth = depth;
        session->mCglContext = current;
        session->mClipStack.reserve(4);
        // Surfaces here are single-buffered pbuffers: the pixel format says
        // whether the surface stands for a double-buffered one.
        session->mIsDoubleBuffered =
            current->pixelFormat() && current->pixelFormat()->getValues(NSOpenGLPFADoubleBuffer) != 0;
    }
    // A context is current on one thread only: uploads get a context of
    // their own that shares the session context's textures.
    NSOpenGLPixelFormat *format = pixelFormat ? pixelFormat : current->pixelFormat();
    session->mWorkContext = NSOpenGLContext::contextWithFormat(format, current);
    return session;
}

SessionContext::~SessionContext() {
    if (mWorkContext && NSOpenGLContext::currentContext() == mWorkContext.get()) {
        if (NSOpenGLContext *session = mCglContext.get()) session->makeCurrentContext();
        else NSOpenGLContext::clearCurrentContext();
    }
}

bool SessionContext::coerceIntoView() const {
    return NSUserDefaults::standardUserDefaults()->boolForKey("PresentationModeCoerce3DIntoView"_ns);
}

// -- Locks ----------------------------------------------------------------------------------------

void SessionContext::lockOpenGL() { openGLLock().lock(); }

void SessionContext::unlockOpenGL() { openGLLock().unlock(); }

NSOpenGLContext *SessionContext::workContext() const { return mWorkContext ? mWorkContext.get() : context(); }

void SessionContext::lockWorkContext() {
    if (mWorkContext) mWorkContextLock.lock();
    else lockOpenGL();
}

void SessionContext::unlockWorkContext() {
    if (mWorkContext) mWorkContextLock.unlock();
    else unlockOpenGL();
}

float SessionContext::_determineMaximumTextureSize() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &side);
    return static_cast<float>(side);
}

// -- Clipping ---------------------------------------------------------------------------------------

void SessionContext::enableClipping(NSRect rect) {
    if (mClipStack.empty()) {
        KROpenGLLockScope lock;
        glEnable(GL_SCISSOR_TEST);
    }
    mClipStack.insert(mClipStack.begin(), TXRectWrapper::createWithRect(rect));
    _computeAndApplyClipping();
    if (mClipStack.size() > kClipWarningDepth) NSLog("Clipping count greater than 10"_ns);
}

void SessionContext::disableClipping() {
    if (mClipStack.empty()) {
        NSLog("Clipping count already 0"_ns);
        return;
    }
    mClipStack.erase(mClipStack.begin());
    if (!mClipStack.empty()) {
        _computeAndApplyClipping();
        return;
    }
    KROpenGLLockScope lock;
    glDisable(GL_SCISSOR_TEST);
}

void SessionContext::_forceDisableClipping() {
    if (mClipStack.empty()) return;
    mClipStack.clear();
    KROpenGLLockScope lock;
    glDisable(GL_SCISSOR_TEST);
}

void SessionContext::_computeAndApplyClipping() {
    if (mClipStack.empty()) return;
    NSRect r = mClipStack.front()->rect();
    for (size_t i = 1; i < mClipStack.size(); ++i) r = NSIntersectionRect(r, mClipStack[i]->rect());
    int ix = truncToInt(r.origin.x), iy = truncToInt(r.origin.y);
    int w = truncToInt(r.origin.x + r.size.width - static_cast<float>(ix));
    int h = truncToInt(r.origin.y + r.size.height - static_cast<float>(iy));
    w = std::max(w, 0);
    h = std::max(h, 0);
    KROpenGLLockScope lock;
    if (mFlipped) glScissor(ix, iy, w, h);
    else glScissor(ix, truncToInt(mDisplaySize.height - static_cast<float>(iy) - static_cast<float>(h)), w, h);
}

// -- Context and projections ----------------------------------------------------------------------

void SessionContext::makeCurrentContext() {
    KROpenGLLockScope lock;
    if (NSOpenGLContext *session = context()) session->makeCurrentContext();
    // Uploads describe their buffers in host byte order (each sets its own).
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
}

void SessionContext::flushFrame() {
    makeCurrentContext();
    KROpenGLLockScope lock;
    glFlush();
    if (NSOpenGLContext *session = context()) session->flushBuffer();
}

float SessionContext::perspectiveProjectionFOV() const {
    float fov = NSUserDefaults::standardUserDefaults()->floatForKey("PresentationModeFOV"_ns);
    return fov > 0 && std::isfinite(fov) ? fov : 20.0f;
}

float SessionContext::eyeDistance() const {
    float f = static_cast<float>(static_cast<double>(perspectiveProjectionFOV()) * 3.141592653589793 / 180.0);
    return mDisplaySize.height / (2.0f * std::tan(f / 2.0f));
}

void SessionContext::applyDefaultProjection() {
    KROpenGLLockScope lock;
    float fov = perspectiveProjectionFOV();
    float w = mDisplaySize.width, h = mDisplaySize.height;
    float d = eyeDistance();
    float m = std::max(w, h);
    double nearPlane = std::max(1.0, static_cast<double>(d) - 1.5 * static_cast<double>(m));
    double farPlane = static_cast<double>(d) + 1.5 * static_cast<double>(m);
    double top = nearPlane * std::tan(static_cast<double>(fov) * 3.141592653589793 / 360.0);
    double right = top * static_cast<double>(w) / static_cast<double>(h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-right, right, -top, top, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (!mFlipped) {
        glScalef(1, -1, 1);
        glFrontFace(GL_CCW);
    } else {
        glFrontFace(GL_CW);
    }
    glTranslatef(-w / 2, -h / 2, -d);
}

void SessionContext::applyOrthoProjection() {
    KROpenGLLockScope lock;
    double d = eyeDistance();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1 * d, 50 * d);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1, -1, 1);
    glTranslatef(0, 0, static_cast<float>(-d));
}

// -- Best fit -------------------------------------------------------------------------------------

void SessionContext::ratioForBestFitWithImageSize(NSSize image, NSSize display, long *numerator, long *denominator) {
    bool displayWider = display.width / display.height > image.width / image.height;
    long n = truncToLong(displayWider ? display.height : display.width);
    long d = truncToLong(displayWider ? image.height : image.width);
    if (numerator) *numerator = n;
    if (denominator) *denominator = d;
}

NSRect SessionContext::bestFitWithImageSize(NSSize image, NSSize display) {
    long n = 0, d = 0;
    ratioForBestFitWithImageSize(image, display, &n, &d);
    float w = image.width * static_cast<float>(n) / static_cast<float>(d);
    float h = image.height * static_cast<float>(n) / static_cast<float>(d);
    return NSMakeRect(std::floor((display.width - w) * 0.5f), std::floor((display.height - h) * 0.5f), w, h);
}

// -- Machine facts ------------------------------------------------------------------------------

bool SessionContext::_determineIfRage128() {
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    return renderer && strncasecmp(renderer, "ATI Rage 128", 12) == 0;
}

bool SessionContext::_determineIfTextureRectangleExtAvailable() {
    return currentHasExtension("GL_EXT_texture_rectangle") || currentHasExtension("GL_ARB_texture_rectangle");
}

void SessionContext::checkMachine() {
    static std::once_flag once;
    std::call_once(once, [] {
        MachineFacts &facts = machineFacts();
        withProbeContext([&] {
            facts.rage128 = _determineIfRage128();
            facts.rectangleTextures = _determineIfTextureRectangleExtAvailable();
            facts.videoMemory = KRCurrentRendererVideoMemory();
        });
        facts.cpuCount = static_cast<int>(numProcessors());
        facts.cpuSpeed = KRProcessorClockMHz();
    });
}

long SessionContext::numProcessors() {
    static const long count = [] {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? n : 1L;
    }();
    return count;
}

bool SessionContext::textureRectangleExtAvailable() {
    checkMachine();
    return machineFacts().rectangleTextures;
}

bool SessionContext::slowMachine() {
    checkMachine();
    return false;
}

bool SessionContext::usingRage128() {
    checkMachine();
    return machineFacts().rage128;
}

int64_t SessionContext::VRAM() {
    checkMachine();
    return machineFacts().videoMemory;
}

int SessionContext::cpuCount() {
    checkMachine();
    return machineFacts().cpuCount;
}

unsigned long SessionContext::cpuSpeed() {
    checkMachine();
    return machineFacts().cpuSpeed;
}

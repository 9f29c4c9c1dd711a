// Renderer identification: the identifier of a GL_RENDERER string, the
// current context's strings, and the test renderer that stands in for them.
#include "platform/OpenGL/CGLTypes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

struct RendererEntry {
    const char *name;  // found anywhere in GL_RENDERER, ignoring case
    uint32_t rendererID;
    bool accelerated;
};

// Mesa's software rasterisers are the generic floating-point renderer; the
// integrated Intel parts of the GMA 900 family share one identifier.
constexpr RendererEntry kRenderers[] = {
    {"llvmpipe", 0x00020400, false},
    {"softpipe", 0x00020400, false},
    {"Intel GMA 950", 0x00024000, true},
    {"Intel GMA 900", 0x00024000, true},
};

struct TestRenderer {
    uint32_t rendererID;
    std::string renderer;
    std::string extensions;
};

std::mutex gTestLock;
std::optional<TestRenderer> gTest;

std::optional<TestRenderer> testRenderer() {
    std::lock_guard<std::mutex> hold(gTestLock);
    return gTest;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const RendererEntry *entryFor(const std::string &renderer) {
    std::string name = lower(renderer);
    for (const auto &entry : kRenderers)
        if (name.find(lower(entry.name)) != std::string::npos) return &entry;
    return nullptr;
}

std::string glText(GLenum which) {
    if (!CGLGetCurrentContext()) return {};
    auto text = reinterpret_cast<const char *>(glGetString(which));
    return text ? text : "";
}

}  // namespace

uint32_t KRGLRendererIDForName(const std::string &renderer) {
    if (auto test = testRenderer()) return test->rendererID;
    const RendererEntry *entry = entryFor(renderer);
    return entry ? entry->rendererID : 0;
}

bool KRGLRendererIsAccelerated(const std::string &renderer) {
    if (testRenderer()) return true;
    const RendererEntry *entry = entryFor(renderer);
    return entry ? entry->accelerated : !renderer.empty();
}

std::string KRGLRendererString() {
    if (auto test = testRenderer()) return test->renderer;
    return glText(GL_RENDERER);
}

std::string KRGLExtensionString() {
    if (auto test = testRenderer()) return test->extensions;
    return glText(GL_EXTENSIONS);
}

bool KRGLCheckExtension(const char *name) {
    if (!name || !*name) return false;
    std::istringstream tokens(KRGLExtensionString());
    std::string token;
    while (tokens >> token)
        if (token == name) return true;
    return false;
}

void KRGLSetTestRenderer(uint32_t rendererID, const std::string &renderer, const std::string &extensions) {
    std::lock_guard<std::mutex> hold(gTestLock);
    gTest = TestRenderer{rendererID, renderer, extensions};
}

void KRGLClearTestRenderer() {
    std::lock_guard<std::mutex> hold(gTestLock);
    gTest.reset();
}

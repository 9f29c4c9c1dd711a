// The strips' shared shadow tile sets, and a strip's background colour.
#include "Browser/views/KRThumbViewShadows.h"
#include "Browser/views/KRThumbView.h"

#include "Browser/grid/ShadowCache.h"
#include "Utils/GeometryHelpers.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {
struct SharedShadows {
    KRShadowCache *sets[4] = {};
    float colours[4][3] = {};
    // Kept to the end of the process (nothing is freed during exit).
    void freeAll() {
        for (KRShadowCache *&set : sets) {
            if (set) KRShadowCacheFree(set);
            set = nullptr;
        }
    }
};
SharedShadows &shared() {
    static SharedShadows shadows;
    return shadows;
}
constexpr float kHighlight[4] = {0.96f, 0.8f, 0.25f, 0.35f};
}  // namespace

KRThumbShadowSet KRThumbViewShadowSetFor(bool secondary, bool stacked) {
    if (secondary) return stacked ? kThumbShadowHighlightStack : kThumbShadowHighlight;
    return stacked ? kThumbShadowStack : kThumbShadowPlain;
}

void KRThumbViewRebuildShadows(NSColor *background) {
    SharedShadows &s = shared();
    s.freeAll();
    CGFloat r = 0, g = 0, b = 0, a = 1;
    if (background) background->getRed(&r, &g, &b, &a);
    float stack[4];
    KRThumbViewStackColor(background, stack);
    float out[4][4] = {{float(r), float(g), float(b), 1}, {stack[0], stack[1], stack[2], 1}};
    CompositeRGBAOver(kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3], float(r), float(g), float(b),
                      float(a), &out[2][0], &out[2][1], &out[2][2], &out[2][3]);
    CompositeRGBAOver(kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3], stack[0], stack[1], stack[2],
                      stack[3], &out[3][0], &out[3][1], &out[3][2], &out[3][3]);
    for (int i = 0; i < 4; ++i) {
        s.sets[i] = KRShadowCacheCreate(0, -3, 5, out[i][0], out[i][1], out[i][2]);
        for (int k = 0; k < 3; ++k) s.colours[i][k] = out[i][k];
    }
}

void KRThumbViewDrawShadow(CGContextRef context, KRThumbShadowSet set, float width, float height) {
    const KRShadowCache *cache = shared().sets[set & 3];
    if (!cache || !context) return;
    CGContextSaveGState(context);
    KRShadowCacheDraw(context, cache, 0, 0, width, height);
    CGContextRestoreGState(context);
}

bool KRThumbViewShadowColor(KRThumbShadowSet set, float rgb[3]) {
    if (!shared().sets[set & 3]) return false;
    for (int k = 0; k < 3; ++k) rgb[k] = shared().colours[set & 3][k];
    return true;
}

void KRThumbView::_backgroundColorChanged(NSNotification *) {
    id value;
    try {
        value = NSUnarchiver::unarchiveObjectWithData(
            NSUserDefaults::standardUserDefaults()->dataForKey("BackgroundColors"_ns));
    } catch (const NSExceptionError &) {
        value = nullptr;  // a damaged value keeps the colour the strip has
    }
    if (auto *colours = kr_cast<NSArray>(value.get()); colours && colours->count() > 0)
        if (auto *colour = kr_cast<NSColor>(colours->objectAtIndex(0).get())) setBackgroundColor(Ref<NSColor>(colour));
    KRThumbViewRebuildShadows(mBackgroundColor.get());
    setNeedsDisplay(true);
}

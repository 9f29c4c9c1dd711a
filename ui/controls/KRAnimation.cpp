#include "ui/controls/KRAnimation.h"

#include "platform/Foundation/NSString.h"

#include <algorithm>

KR_DEFINE_CLASS(KRAnimationPhase, NSObject)
KR_DEFINE_CLASS(KRAnimation, NSObject)

namespace {
const char *yesNo(bool flag) { return flag ? "YES" : "NO"; }

const char *wrapName(int32_t style) { return style == 0 ? "None" : style == 1 ? "Left" : "Right"; }

std::string objectDump(int index, const KRAnimationObject &o) {
    const std::string pad = "        ";
    std::string s = NSString::stringWithFormat("      Object: %i <<<\n", index)->UTF8String();
    auto line = [&](const Ref<NSString> &text) { s += pad + text->UTF8String() + "\n"; };
    line(NSString::stringWithFormat("Layout Index: %i", o.layoutIndex));
    line(NSString::stringWithFormat("Photo Key: %i", o.photoKey));
    line(NSString::stringWithFormat("Roll Key: %i", o.rollKey));
    line(NSString::stringWithFormat("Use Rects: %s", yesNo(o.useRects)));
    line(NSString::stringWithFormat("Use Alpha: %s", yesNo(o.useAlpha)));
    line(NSString::stringWithFormat("Use Point: %s", yesNo(o.usePoint)));
    line(NSString::stringWithFormat("Start Draw Rect: %@", NSStringFromRect(o.startDrawRect)));
    line(NSString::stringWithFormat("End Draw Rect: %@", NSStringFromRect(o.endDrawRect)));
    line(NSString::stringWithFormat("Start Full Rect: %@", NSStringFromRect(o.startFullRect)));
    line(NSString::stringWithFormat("End Full Rect: %@", NSStringFromRect(o.endFullRect)));
    line(NSString::stringWithFormat("Wrap Style: %s", wrapName(o.wrapStyle)));
    line(NSString::stringWithFormat("Start Alpha: %g", static_cast<double>(o.startAlpha)));
    line(NSString::stringWithFormat("End Alpha: %g", static_cast<double>(o.endAlpha)));
    line(NSString::stringWithFormat("Start Point: %@", NSStringFromPoint(o.startPoint)));
    line(NSString::stringWithFormat("End Point: %@", NSStringFromPoint(o.endPoint)));
    return s + "      >>>\n";
}
}  // namespace

// -- Phases -------------------------------------------------------------------------------------

void KRAnimationPhase::addObject(const KRAnimationObject *object) {
    if (object) mObjects.push_back(*object);
}

void KRAnimationPhase::copyEndsToBegins() {
    for (auto &o : mObjects) {
        o.startDrawRect = o.endDrawRect;
        o.startFullRect = o.endFullRect;
        o.startAlpha = o.endAlpha;
        o.startPoint = o.endPoint;
    }
}

id KRAnimationPhase::copyWithZone(void *) const {
    auto copy = kr_cast<KRAnimationPhase>(getClass()->createInstance());
    if (!copy) copy = makeRef<KRAnimationPhase>();
    copy->mDuration = mDuration;
    copy->mObjects = mObjects;
    return copy;
}

Ref<NSString> KRAnimationPhase::description() const {
    std::string s = NSString::stringWithFormat("    %@ <<<\n", NSObject::description())->UTF8String();
    s += NSString::stringWithFormat("      Duration: %g sec\n", static_cast<double>(mDuration))->UTF8String();
    s += NSString::stringWithFormat("      Objects: %i\n", objectCount())->UTF8String();
    for (size_t i = 0; i < mObjects.size(); ++i) s += objectDump(static_cast<int>(i), mObjects[i]);
    return NSString::stringWithUTF8String(s + "    >>>\n");
}

// -- The animation ------------------------------------------------------------------------------

void KRAnimation::addPhase(const Ref<KRAnimationPhase> &phase) {
    if (!phase) return;
    mPhases.push_back(phase);
    mTotalDuration = 0;
}

void KRAnimation::removePhase(KRAnimationPhase *phase) {
    mPhases.erase(std::remove_if(mPhases.begin(), mPhases.end(), [&](auto &p) { return p.get() == phase; }),
                  mPhases.end());
    mTotalDuration = 0;
}

KRAnimationPhase *KRAnimation::addPhaseStartingAtEndOfLastPhase() {
    if (mPhases.empty()) return nullptr;
    auto next = kr_cast<KRAnimationPhase>(mPhases.back()->copy());
    next->copyEndsToBegins();
    addPhase(next);
    return next.get();
}

KRAnimationPhase *KRAnimation::phaseAtIndex(int index) const {
    return index >= 0 && index < phaseCount() ? mPhases[static_cast<size_t>(index)].get() : nullptr;
}

float KRAnimation::totalDuration() {
    if (mTotalDuration == 0)
        for (auto &p : mPhases) mTotalDuration += p->duration();
    return mTotalDuration;
}

void KRAnimation::processAnimation(float progress, void *context) {
    float total = totalDuration();
    if (!(total > 0)) return;  // no phase has length: none is called
    float start = 0;
    for (auto &phase : mPhases) {
        float end = start + phase->duration() / total;
        if (progress >= start && end >= progress) {
            // A first phase of zero length is met only at 0, where it is complete.
            float local = end > start ? (progress - start) / (end - start) : 1.0f;
            Ref<KRAnimationPhase> keep = phase;
            keep->processAnimation(local, context);
            return;
        }
        start = end;
    }
}

Ref<NSString> KRAnimation::description() const {
    std::string s = NSString::stringWithFormat("%@ <<<\n", NSObject::description())->UTF8String();
    float total = 0;
    for (auto &p : mPhases) total += p->duration();
    s += NSString::stringWithFormat("  Total duration: %g sec\n", static_cast<double>(mTotalDuration ? mTotalDuration : total))->UTF8String();
    s += NSString::stringWithFormat("  Total Phases: %i\n", phaseCount())->UTF8String();
    for (size_t i = 0; i < mPhases.size(); ++i) {
        s += NSString::stringWithFormat("  Phase: %i <<<\n", static_cast<int>(i))->UTF8String();
        s += mPhases[i]->description()->UTF8String();
        s += "  >>>\n";
    }
    return NSString::stringWithUTF8String(s + ">>>\n");
}

#include "SlideShow/TransitionTable.h"

#include "SlideShow/TexturedRectangle.h"
#include "SlideShow/TransitionController.h"

#include "Utils/ThreadsafeMutableArray.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNumber.h"

#include <deque>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Push directions: the way the slides move.
enum : int { kToLeft = 0, kToRight = 1, kToTop = 2, kToBottom = 3 };
constexpr NSPoint kPushWay[] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};

TransitionStep Dissolve(float t, int) { return {{1, {0, 0}}, {t, {0, 0}}}; }

TransitionStep Push(float t, int direction) {
    const NSPoint way = kPushWay[direction >= kToLeft && direction <= kToBottom ? direction : kToLeft];
    return {{1, {way.x * t, way.y * t}}, {1, {way.x * (t - 1), way.y * (t - 1)}}};
}

constexpr int kNoDirections[] = {-1};
constexpr const char *kNoTitles[] = {nullptr};
constexpr int kPushDirections[] = {kToLeft, kToRight, kToTop, kToBottom, -1};
constexpr const char *kPushTitles[] = {"Left", "Right", "Up", "Down", nullptr};

constexpr TransitionEntry kEntries[] = {
    {"DissolveTransition", "Dissolve", true, Dissolve, kNoDirections, kNoTitles},
    {"PushTransition", "Push", false, Push, kPushDirections, kPushTitles},
};

class TableTransition final : public TXKRPlugin {
public:
    TableTransition(NSObject *controller, const TransitionEntry &entry) : TXKRPlugin(controller), mEntry(entry) {}
    void renderFrame(float frame, float frameCount) override {
        auto *host = kr_cast<TransitionController>(controller());
        if (!host || !(frameCount > 0)) return;
        auto slides = kr_cast<ThreadsafeMutableArray>(
            host->resources(NSArray::arrayWithObject("Drawables"_ns))->objectForKey("Drawables"_ns));
        if (!slides || slides->count() < 2 || !host->session()) return;
        const float progress = std::clamp(frame / frameCount, 0.0f, 1.0f);
        const TransitionStep step = mEntry.step(mEntry.linear ? progress : host->sineMap(progress), host->direction());
        const NSSize size = host->session()->slideRect().size;
        draw(slides->objectAtIndex(0), step.a, size);
        draw(slides->objectAtIndex(1), step.b, size);
    }

private:
    static void draw(const id &slide, const SlideStep &s, NSSize size) {
        if (auto *image = kr_cast<TexturedRectangle>(slide.get()))
            image->drawAtOpacity(s.opacity, 1.0f, NSMakePoint(s.shift.x * size.width, s.shift.y * size.height), true);
    }
    const TransitionEntry &mEntry;
};

class TableTransitionClass final : public TXPluginClass {
public:
    explicit TableTransitionClass(const TransitionEntry &entry) : mEntry(entry) {}
    bool canRunWithControllerClass(NSClass *cls) const override { return cls == TransitionController::classObject(); }
    int pluginType() const override { return TXPluginTypeTransition; }
    Ref<NSString> pluginID() const override { return NSString::stringWithUTF8String(mEntry.identifier); }
    Ref<NSDictionary> pluginInfo() const override {
        Ref<NSMutableArray> values = NSMutableArray::array(), titles = NSMutableArray::array();
        for (size_t i = 0; mEntry.directions[i] >= 0; ++i) {
            values->addObject(NSNumber::numberWithInt(mEntry.directions[i]));
            titles->addObject(NSString::stringWithUTF8String(mEntry.directionTitles[i]));
        }
        return NSDictionary::dictionaryWithObjectsAndKeys(NSArray::arrayWithObjects(values, titles), "Directions"_ns,
                                                          NSNumber::numberWithBool(true), "SlideAnimation"_ns);
    }
    Ref<TXKRPlugin> initWithController(NSObject *controller) const override {
        return makeRef<TableTransition>(controller, mEntry);
    }

private:
    const TransitionEntry &mEntry;
};

}  // namespace

const TransitionEntry *TXBuiltInTransitions(size_t *count) {
    if (count) *count = std::size(kEntries);
    return kEntries;
}

void TXRegisterBuiltInTransitions() {
    // The classes live as long as the program; a name taken already keeps its class.
    static std::deque<TableTransitionClass> classes;
    static const bool registered = [] {
        for (const TransitionEntry &entry : kEntries) {
            classes.emplace_back(entry);
            TXRegisterPluginClass(NSString::stringWithUTF8String(entry.className), &classes.back());
        }
        return true;
    }();
    (void)registered;
}

#include "SlideShow/TransitionTable.h"

#include "SlideShow/TexturedRectangle.h"
#include "SlideShow/TransitionController.h"

#include "Utils/ThreadsafeMutableArray.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNumber.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Directions: the way the slides move.
enum : int { kToLeft = 0, kToRight = 1, kToTop = 2, kToBottom = 3 };
constexpr NSPoint kPushWay[] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
constexpr float kPi = 3.14159265f;

int Way(int direction) { return direction >= kToLeft && direction <= kToBottom ? direction : kToLeft; }
NSPoint Scaled(NSPoint p, float s) { return {p.x * s, p.y * s}; }
bool Horizontal(int direction) { return Way(direction) <= kToRight; }
// +1 for the ways left and up, -1 for right and down.
float TurnSign(int direction) { return Way(direction) == kToLeft || Way(direction) == kToTop ? 1.0f : -1.0f; }

SlideStep Still(float opacity = 1) { return {opacity, {0, 0}}; }
SlideStep Hidden() { return {0, {0, 0}}; }
SlideStep Turned(float degrees, int direction, float pivot) {
    SlideStep s = Still();
    (Horizontal(direction) ? s.yTurn : s.xTurn) = degrees;
    s.pivot = pivot;
    return s;
}
SlideStep Meshed(SlideMesh mesh, float t, float opacity) {
    SlideStep s = Still(opacity);
    s.mesh = mesh;
    s.meshProgress = t;
    return s;
}

TransitionStep Dissolve(float t, int) { return {Still(), Still(t)}; }

TransitionStep Push(float t, int direction) {
    const NSPoint way = kPushWay[Way(direction)];
    return {{1, Scaled(way, t)}, {1, Scaled(way, t - 1)}};
}

TransitionStep MoveIn(float t, int direction) { return {Still(), {1, Scaled(kPushWay[Way(direction)], t - 1)}}; }

TransitionStep Reveal(float t, int direction) {
    return {{1, Scaled(kPushWay[Way(direction)], t)}, Still(), true};
}

TransitionStep FadeThroughBlack(float t, int) {
    return {Still(std::max(0.0f, 1 - 2 * t)), Still(std::max(0.0f, 2 * t - 1))};
}

// B uncovered behind an edge that crosses the frame the way of the direction.
TransitionStep Wipe(float t, int direction) {
    SlideStep b = Still();
    switch (Way(direction)) {
        case kToLeft: b.part = NSMakeRect(1 - t, 0, t, 1); break;
        case kToRight: b.part = NSMakeRect(0, 0, t, 1); break;
        case kToTop: b.part = NSMakeRect(0, 1 - t, 1, t); break;
        default: b.part = NSMakeRect(0, 0, 1, t); break;
    }
    return {Still(), b};
}

// A turns away about its centre until it stands edge-on; B turns in from
// edge-on behind it.
TransitionStep Flip(float t, int direction) {
    const float turn = 180 * t * TurnSign(direction);
    if (t < 0.5f) return {Turned(turn, direction, 0), Hidden()};
    return {Hidden(), Turned(turn - 180 * TurnSign(direction), direction, 0)};
}

// Two faces of a cube turning about its middle, half a side behind the frame.
TransitionStep Cube(float t, int direction) {
    const float sign = TurnSign(direction);
    // The face turned further away is drawn first.
    return {Turned(-90 * t * sign, direction, 0.5f), Turned(90 * (1 - t) * sign, direction, 0.5f), t < 0.5f};
}

// The page of A folds over along a line that crosses the frame to the left
// (or right); B lies under it.
NSPoint PageFold(float u, float v, float t, int direction) {
    const bool left = Way(direction) != kToRight;
    const float fold = left ? 1 - t : t;
    if (left ? u > fold : u < fold) u = 2 * fold - u;
    return {u, v};
}
TransitionStep PageFlip(float t, int direction) { return {Meshed(PageFold, t, 1), Still(), true}; }

// Points turned about the centre, the most at the centre and not at all at
// the corners.
NSPoint TwirlPoint(float u, float v, float t, int) {
    const float dx = u - 0.5f, dy = v - 0.5f;
    const float r = std::sqrt(dx * dx + dy * dy) / 0.7072f;
    const float angle = 2 * kPi * t * std::max(0.0f, 1 - r);
    return {0.5f + dx * std::cos(angle) - dy * std::sin(angle), 0.5f + dx * std::sin(angle) + dy * std::cos(angle)};
}
NSPoint UntwirlPoint(float u, float v, float t, int direction) { return TwirlPoint(u, v, t - 1, direction); }
TransitionStep Twirl(float t, int) { return {Meshed(TwirlPoint, t, 1), Meshed(UntwirlPoint, t, t)}; }

// Ripples running out from the centre, strongest half-way.
NSPoint RipplePoint(float u, float v, float t, int) {
    const float dx = u - 0.5f, dy = v - 0.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r <= 0) return {u, v};
    const float push = 0.03f * std::sin(kPi * t) * std::sin(2 * kPi * (6 * r - 2 * t));
    return {u + dx / r * push, v + dy / r * push};
}
TransitionStep Droplet(float t, int) { return {Meshed(RipplePoint, t, 1), Meshed(RipplePoint, t, t)}; }

TransitionStep NoStep(float, int) { return {Still(), Hidden()}; }

constexpr int kNoDirections[] = {-1};
constexpr const char *kNoTitles[] = {nullptr};
constexpr int kFourDirections[] = {kToLeft, kToRight, kToTop, kToBottom, -1};
constexpr const char *kFourTitles[] = {"Left", "Right", "Up", "Down", nullptr};
constexpr int kTwoDirections[] = {kToLeft, kToRight, -1};
constexpr const char *kTwoTitles[] = {"Left", "Right", nullptr};
constexpr MosaicSpec kSmallTiles{8, 6}, kLargeTiles{4, 3};

constexpr TransitionEntry kEntries[] = {
    {"DissolveTransition", "Dissolve", true, Dissolve, kNoDirections, kNoTitles},
    {"PushTransition", "Push", false, Push, kFourDirections, kFourTitles},
    {"CubeTransition", "Cube", false, Cube, kFourDirections, kFourTitles},
    {"DropletTransition", "Droplet", false, Droplet, kNoDirections, kNoTitles},
    {"FadeThroughBlackTransition", "Fade Through Black", false, FadeThroughBlack, kNoDirections, kNoTitles},
    {"FlipTransition", "Flip", false, Flip, kFourDirections, kFourTitles},
    {"MosaicFlipSmallTransition", "Mosaic Flip Small", false, NoStep, kFourDirections, kFourTitles, &kSmallTiles},
    {"MosaicFlipLargeTransition", "Mosaic Flip Large", false, NoStep, kFourDirections, kFourTitles, &kLargeTiles},
    {"PageFlipTransition", "Page Flip", false, PageFlip, kTwoDirections, kTwoTitles},
    {"TwirlTransition", "Twirl", false, Twirl, kNoDirections, kNoTitles},
    {"WipeTransition", "Wipe", false, Wipe, kFourDirections, kFourTitles},
    {"MoveInTransition", "Move In", false, MoveIn, kFourDirections, kFourTitles},
    {"RevealTransition", "Reveal", false, Reveal, kFourDirections, kFourTitles},
};

// One slide drawn as its step says, on a frame of the given size.
class SlideDrawing {
public:
    SlideDrawing(TexturedRectangle *image, NSSize frame, int direction)
        : mImage(image), mFrame(frame), mDirection(direction) {}

    void draw(const SlideStep &s) const {
        if (!mImage || !(s.opacity > 0)) return;
        const NSPoint at = NSMakePoint(s.shift.x * mFrame.width, s.shift.y * mFrame.height);
        const NSSize size = mImage->scaledImageSize();
        const NSRect part = NSMakeRect(s.part.origin.x * size.width, s.part.origin.y * size.height,
                                       s.part.size.width * size.width, s.part.size.height * size.height);
        Turn turn(s, NSMakeRect(mImage->offset().x + at.x + part.origin.x, mImage->offset().y + at.y + part.origin.y,
                                part.size.width, part.size.height));
        if (s.mesh) {
            const NSPoint origin = NSMakePoint(mImage->offset().x + at.x, mImage->offset().y + at.y);
            mImage->drawMesh(
                [&](float u, float v) {
                    const NSPoint p = s.mesh(u, v, s.meshProgress, mDirection);
                    return NSMakePoint(origin.x + p.x * size.width, origin.y + p.y * size.height);
                },
                32, s.opacity);
        } else if (s.part.origin.x == 0 && s.part.origin.y == 0 && s.part.size.width == 1 && s.part.size.height == 1) {
            mImage->drawAtOpacity(s.opacity, 1.0f, at, true);
        } else {
            const float scale = mImage->scale() > 0 ? mImage->scale() : 1.0f;
            mImage->drawSubrect(NSMakeRect(part.origin.x / scale, part.origin.y / scale, part.size.width / scale,
                                           part.size.height / scale),
                                s.opacity, 1.0f, at, true);
        }
    }

private:
    // The model transform of a turn in depth about the middle of `around`.
    class Turn {
    public:
        Turn(const SlideStep &s, NSRect around) : mOn(s.yTurn != 0 || s.xTurn != 0) {
            if (!mOn) return;
            const float depth = s.pivot * (s.yTurn != 0 ? around.size.width : around.size.height);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glTranslatef(NSMidX(around), NSMidY(around), -depth);
            if (s.yTurn != 0) glRotatef(s.yTurn, 0, 1, 0);
            if (s.xTurn != 0) glRotatef(s.xTurn, 1, 0, 0);
            glTranslatef(-NSMidX(around), -NSMidY(around), depth);
        }
        ~Turn() {
            if (mOn) {
                glMatrixMode(GL_MODELVIEW);
                glPopMatrix();
            }
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        bool mOn;
    };

    TexturedRectangle *mImage;
    NSSize mFrame;
    int mDirection;
};

// Each tile turns over for half the transition; the tiles start one after
// another along the direction, the first at once, the last half-way.
void DrawMosaic(const MosaicSpec &mosaic, TexturedRectangle *a, TexturedRectangle *b, float t, NSSize frame,
                int direction) {
    const bool horizontal = Horizontal(direction);
    const int along = horizontal ? mosaic.columns : mosaic.rows;
    for (int column = 0; column < mosaic.columns; ++column)
        for (int row = 0; row < mosaic.rows; ++row) {
            int index = horizontal ? column : row;
            if (Way(direction) == kToLeft || Way(direction) == kToTop) index = along - 1 - index;
            const float start = along > 1 ? 0.5f * static_cast<float>(index) / static_cast<float>(along - 1) : 0.0f;
            const float local = std::clamp((t - start) / 0.5f, 0.0f, 1.0f);
            const float turn = 180 * local * TurnSign(direction);
            const bool showingA = local < 0.5f;
            SlideStep s = Turned(showingA ? turn : turn - 180 * TurnSign(direction), direction, 0);
            s.part = NSMakeRect(static_cast<float>(column) / static_cast<float>(mosaic.columns),
                                static_cast<float>(row) / static_cast<float>(mosaic.rows),
                                1.0f / static_cast<float>(mosaic.columns), 1.0f / static_cast<float>(mosaic.rows));
            SlideDrawing(showingA ? a : b, frame, direction).draw(s);
        }
}

class TableTransition final : public TXKRPlugin {
public:
    TableTransition(TXKRPluginControllerProtocol *controller, const TransitionEntry &entry) : TXKRPlugin(controller), mEntry(entry) {}
    // Everything comes through the host's resources, as for any plug-in.
    void renderFrame(float frame, float frameCount) override {
        TXKRPluginControllerProtocol *host = controller();
        if (!host || !(frameCount > 0)) return;
        Ref<NSDictionary> resources =
            host->resources(NSArray::arrayWithObjects("Drawables"_ns, "SessionContext"_ns, "Direction"_ns));
        auto slides = kr_cast<ThreadsafeMutableArray>(resources->objectForKey("Drawables"_ns));
        auto *session = dynamic_cast<TXSessionProtocol *>(resources->objectForKey("SessionContext"_ns).get());
        auto number = kr_cast<NSNumber>(resources->objectForKey("Direction"_ns));
        if (!slides || slides->count() < 2 || !session) return;
        const int direction = number ? number->intValue() : 0;
        const float progress = std::clamp(frame / frameCount, 0.0f, 1.0f);
        const float t = mEntry.linear ? progress : host->sineMap(progress);
        const NSSize size = session->slideRect().size;
        auto *a = kr_cast<TexturedRectangle>(slides->objectAtIndex(0).get());
        auto *b = kr_cast<TexturedRectangle>(slides->objectAtIndex(1).get());
        if (mEntry.mosaic) {
            DrawMosaic(*mEntry.mosaic, a, b, t, size, direction);
            return;
        }
        const TransitionStep step = mEntry.step(t, direction);
        const SlideDrawing drawA(a, size, direction), drawB(b, size, direction);
        if (step.aOnTop) {
            drawB.draw(step.b);
            drawA.draw(step.a);
        } else {
            drawA.draw(step.a);
            drawB.draw(step.b);
        }
    }

private:
    const TransitionEntry &mEntry;
};

class TableTransitionClass final : public TXPluginProtocol {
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
    Ref<TXKRPlugin> initWithController(TXKRPluginControllerProtocol *controller) const override {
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

// NSScreen: the screens of the window server (index 0 is the main screen).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"

class NSScreen : public NSObject {
    KR_DECLARE_CLASS(NSScreen, NSObject)
public:
    explicit NSScreen(int index = 0) : mIndex(index) {}

    static Ref<NSScreen> mainScreen();
    static Ref<NSArray> screens();

    // In screen coordinates (y up, main screen's lower left at 0, 0).
    NSRect frame() const;
    // The frame without the areas the desktop keeps for itself.
    NSRect visibleFrame() const;
    // Device pixels per point.
    CGFloat backingScaleFactor() const;
    // Bits per pixel.
    int depth() const;
    // "NSScreenNumber": the screen's display identifier (platform/OpenGL).
    Ref<NSDictionary> deviceDescription() const;
    CGFloat userSpaceScaleFactor() const { return 1; }
    int index() const { return mIndex; }
    bool isEqual(const id &other) const override;

private:
    int mIndex;
};

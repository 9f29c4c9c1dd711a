// NSShowAnimationEffect: the short animations the kit plays by itself. The
// poof is a cloud of five frames (the art "NSPoof1" … "NSPoof5") shown one
// after another, centred on a screen point, in a borderless click-through
// window above the others; when the last frame has had its time the window
// goes and the delegate receives didEndSelector (KRSendDidEnd with a nil
// sender, code 0 and the context). Steps follow the run loop's clock.
#pragma once

#include "platform/AppKit/NSWindow.h"

enum NSAnimationEffect { NSAnimationEffectDisappearingItemDefault = 0, NSAnimationEffectPoof = 10 };

constexpr int KRAnimationEffectFrameCount = 5;
constexpr double KRAnimationEffectFrameInterval = 0.1;

// A zero size takes the size of the first frame's art.
void NSShowAnimationEffect(NSAnimationEffect effect, NSPoint centre, NSSize size, NSObject *delegate,
                           SEL didEndSelector, void *contextInfo);

// The window of the effect playing now (nil when none plays), and the frame it shows (1 … 5).
NSWindow *KRAnimationEffectWindow();
int KRAnimationEffectFrame();

// BookSlideDelegate: what a slideshow of a project's pages asks of the editor
// that owns the slides (the slideshow player and the movie export call it).
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

class BookSlideDelegate {
public:
    virtual ~BookSlideDelegate() = default;
    virtual void slideshowEnded() = 0;
    virtual Ref<NSString> title() = 0;
    virtual Ref<NSString> titleForSlideIndex(NSInteger index) = 0;
    virtual NSSize slideshowSizeForScreenSize(NSSize screenSize) = 0;
    // Whether the slide was drawn into the bitmap context.
    virtual bool renderSlideInContext(CGContextRef context, NSInteger index) = 0;
    virtual void slideshowPlayerReleaseResourcesForSlideIndex(NSInteger index) = 0;
};

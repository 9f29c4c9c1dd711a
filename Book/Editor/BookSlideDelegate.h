// BookSlideDelegate: what a slideshow of a project's pages asks of the editor
// that owns the slides (the slideshow player and the movie export call it).
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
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

class NSWindow;

// The movie exporter of a project's slideshow, which the library window's
// export road makes and hands to the editor; when the movie is made it lets
// go of the slideshow, the window and its delegate.
class BookSlideshowExporter {
public:
    virtual ~BookSlideshowExporter() = default;
    virtual void setXylaraSlideshow(const id &slideshow) = 0;
    virtual void setMainWindow(NSWindow *window) = 0;
    virtual void setDelegate(NSObject *delegate) = 0;
};

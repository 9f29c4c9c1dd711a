// What page drawing asks of the editor's views, which live above: the
// product view's clip rectangle and whether it is a secondary view, and the
// page view's origin offset. The editor's views inherit these.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/CGGeometry.h"

class KRBookViewGeometry {
public:
    virtual ~KRBookViewGeometry() = default;
    // The rectangle page drawing is clipped to; CGRectNull for none.
    virtual NSRect clipRect() const { return CGRectNull; }
    virtual bool isSecondaryView() const { return false; }
};

class KRPageViewGeometry {
public:
    virtual ~KRPageViewGeometry() = default;
    // Where the page's origin sits in the view.
    virtual NSPoint originOffset() const { return {0, 0}; }
};

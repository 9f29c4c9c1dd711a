// KRHeaderBar: what the grid asks of a fixed header bar above its scroll
// view: the album to show (nil detaches), the size it wants, its layout.
#pragma once

#include "platform/Foundation/NSGeometry.h"

class Album;

class KRHeaderBar {
public:
    virtual ~KRHeaderBar() = default;
    virtual void setAlbum(Album *album) = 0;
    virtual NSSize artSize() const = 0;
    virtual void tile() = 0;
};

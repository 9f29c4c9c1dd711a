// KRHeaderBar: what the grid asks of a fixed header bar above its scroll
// view: the album to show (nil detaches), the size it wants, its layout.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"

class Album;

class KRHeaderBar {
public:
    virtual ~KRHeaderBar() = default;
    virtual void setAlbum(Album *album) = 0;
    virtual NSSize artSize() const = 0;
    virtual void tile() = 0;
};

// The header of one place's photos: any view that is such a bar.
using KRPlacesDetailHeaderView = KRHeaderBar;

class KeyMgr;
class NSDraggingInfo;

// The key list of a drag that makes a photo a key photo: one photo, dragged
// from the library window's photo browser. Nil for any other drag.
Ref<KeyMgr> KRHeaderBarKeyPhotoDrag(NSDraggingInfo *info);

class ImageDB;
class KRPhotoInfo;

// Draws a header's key photo into the current context: the photo filling its
// frame, centred across and aligned to the frame's top, rendered from the
// JPEG thumbnail or else the full image, clipped to a rounded rectangle
// (radius 5) over the key slot. Nothing without a photo or a thumbnail.
void KRHeaderBarDrawKeyPhoto(KRPhotoInfo *photo, NSRect photoFrame, NSRect keySlot, ImageDB *db);

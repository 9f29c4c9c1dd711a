// The photo grid as the people review's undo target sees it. The grid's own
// indexOfPhoto answers an unsigned cell index (kNoCell for none); the review
// asks for a signed one (-1). This layer answers the review from the grid's
// lookup, so that the grid keeps a single indexOfPhoto for its callers.
#pragma once

#include "Browser/views/ReviewModeUndoTarget.h"
#include "Key/KeyMgr.h"
#include "platform/AppKit/NSMenu.h"

class DVMessage;
class FaceKeyState;
class KRSimilarFace;
class NewFaceDetector;
class NSPasteboard;
class NSUndoManager;

class PhotoViewerReviewSide : public ReviewModeViewer {
public:
    int32_t indexOfPhoto(KRPhotoInfo *photo) final { return reviewIndexOfPhoto(photo); }

protected:
    // -1 when the grid shows no cell of the photo.
    virtual int32_t reviewIndexOfPhoto(KRPhotoInfo *photo) = 0;
};

class PhotoViewer;
struct ViewStruct;

// The bar along the bottom of a tile in people review: what the face is, or
// what a click would make of it, over the face square.
void PhotoViewerDrawReviewOverlay(ViewStruct *cell, NSRect square, bool confirmed, bool rejected, bool hovered,
                                  bool inSection, PhotoViewer *view);

// What the bar of a tile says (none: nil). `pendingName` is the name queued
// for the face, `pendingIsPerson` whether it names the person under review.
struct PhotoViewerReviewBar {
    enum Art { background, confirmed, rejected } art = background;
    Ref<NSString> label;
};
PhotoViewerReviewBar PhotoViewerReviewBarFor(bool confirmed, bool rejected, bool hovered, bool latched,
                                             bool optionDown, bool inSection, float width,
                                             const Ref<NSString> &pendingName, bool pendingIsPerson,
                                             const Ref<NSString> &personName, const Ref<NSString> &notPerson);

// The first 150 characters of a name, cut before a character that would be
// split (a surrogate pair is never halved).
Ref<NSString> PhotoViewerCutPersonName(const Ref<NSString> &text);

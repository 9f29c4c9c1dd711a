// The photo grid as the people review's undo target sees it (the grid's own
// indexOfPhoto answers an unsigned cell index; the review asks for a signed
// one through reviewIndexOfPhoto), and the review bar's helpers.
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

class PhotoViewerReviewSide : public ReviewModeViewer {};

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

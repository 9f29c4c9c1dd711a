// A magnifier for the grid and display tests: up (or not, as the test
// sets), on the photo the test gives (none at first), counting its
// redraws; every other request does nothing.
#pragma once

#include "ui/controls/KRMagnifierHost.h"

namespace pvtest {

class UpMagnifier : public KRMagnifierHost {
public:
    bool isActive() override { return up; }
    KRPhotoInfo *currentPhoto() override { return photo; }
    void showPhotoAtIndex(long, KRPhotoList *, NSRect, NSWindow *, NSRect, NSView *, NSView *) override {}
    void setShowsDetails(bool) override {}
    void setExceptionList(KRPhotoList *) override {}
    void animateOn() override {}
    void animateToEdit() override {}
    void dismiss() override {}
    void redraw() override { ++redraws; }
    void startPeopleMode(const id &) override {}
    bool up = true;
    int redraws = 0;
    KRPhotoInfo *photo = nullptr;
};

}  // namespace pvtest

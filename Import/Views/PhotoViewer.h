// The photo browser as the device import view uses it: the browser shows
// the device's photos and keeps their selection. It lives in a layer above
// the import; its owner hands it in (nil while there is none).
#pragma once

#include "platform/Foundation/NSString.h"

class KRSelectionList;

class PhotoViewer {
public:
    virtual ~PhotoViewer() = default;
    virtual void setup() = 0;
    virtual void viewWasInstalled() = 0;
    virtual void viewWasRemoved() = 0;
    // The text shown while the album loads; nil hides it.
    virtual void setLoadingString(const Ref<NSString> &text) = 0;
    virtual void setHideImportPhotos(bool hide, bool rebuild) = 0;
    virtual void rebuildView(bool flag) = 0;
    virtual void clearSelection() = 0;
    virtual bool hasSelection() = 0;
    virtual KRSelectionList *retrieveSelection() = 0;  // a new list; the caller deletes it
};

// What the importer asks of the place subsystem (which sits above it and
// installs itself): a reverse lookup started for an item whose metadata has a
// position, and its photo handed over once it exists. The finishing step
// holds lock() while it adds the photos, so answers wait until they are in.
#pragma once

#include "platform/Foundation/NSObject.h"

class KRPhotoInfo;

class ImportPlaceLookups {
public:
    virtual ~ImportPlaceLookups() = default;
    // The item's lookup, or nil when none was started (refused, or no place subsystem).
    virtual id lookupForItem(double latitude, double longitude, double photoDate) = 0;
    virtual void setPhoto(const id &lookup, KRPhotoInfo *photo) = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

void ImportSetPlaceLookups(ImportPlaceLookups *lookups);
ImportPlaceLookups *ImportPlaces();  // null while none is installed

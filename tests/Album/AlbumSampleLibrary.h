// Opens a library converted from a small older sample library written into a
// temporary folder (null when writing or opening fails).
#pragma once

#include "AlbumTestSupport.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

inline Ref<DBDocument> AlbumOpenSampleLibrary(const AlbumTempFolder &root, int photoCount) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    oldlib::OldLibrary lib = oldlib::sampleLibrary(photoCount);
    if (!oldlib::writeImages(root.path, lib) || !oldlib::writeGeneration3(root.path, lib)) return nullptr;
    auto doc = makeRef<DBDocument>();
    return doc->setRoot(NSString::stringWithUTF8String(root.path), true) ? doc : nullptr;
}

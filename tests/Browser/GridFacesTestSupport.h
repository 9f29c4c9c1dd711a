// A person's page over the 12-photo sample library: the library's face store
// holds the person "Ann" on photos 1 to 4 (one drawn face each, index 1),
// faces of persons of their own on photos 5 to 8, and Ann's stored similar
// faces on photos 5 to 8; the grid shows the people detail album (key
// 999045) of Ann, in a window on the virtual screen (its undo manager is
// the grid's).
#pragma once

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Browser/EventOpsSupport.h"

#include "Album/AlbumPeopleAndPlaces.h"
#include "Album/Filter.h"
#include "Browser/grid/RenderCache.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "images/ImageServices.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"

#include <map>
#include <memory>
#include <vector>

namespace facestest {

// The albums' person conditions answered by the library's face store (the
// program installs its own source; the grid's tests have no program).
class StoreFaceSource : public AlbumFaceSource {
public:
    std::optional<KeySet> photoKeysForFaceKeys(ImageDB *db, const Ref<KeyMgr> &faceKeys) override {
        ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
        if (!faces || !faces->detector()) return std::nullopt;
        std::unique_ptr<KeySet> keys = faces->detector()->photoKeysForFaceKeys(faceKeys);
        return keys ? std::optional<KeySet>(*keys) : std::nullopt;
    }
    // The drawn faces of these tests lie inside their photos.
    bool hasFaceInsidePhoto(ImageDB *db, Key photoKey) override {
        ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
        return faces && faces->detector() && faces->detector()->facesInImageKey(photoKey, false) > 0;
    }
};

class PersonPageTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        pvtest::pinEnvironment();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
        NSApplication::sharedApplication();
        KRInstallImageServices();  // the face files are read through them
        FaceDetectionInstall();
        AlbumSetFaceSource(&faceSource);
        openLibrary(12);
        if (HasFatalFailure()) return;
        ImageDBFaceDetector *faces = FaceDetectorOfStore(db);
        ASSERT_TRUE(faces && faces->detector() && faces->detector()->isOpen());
        store = faces->detector();
        // Photo 1's face becomes Ann (a person without faces would be
        // cleaned away), and the faces of photos 2 to 4 join her.
        for (Key photo = 1; photo <= 8; ++photo) {
            int32_t faceKey = 0, faceIndex = -1;
            store->createUserFaceWithPercentageRect(CGRectMake(0.2, 0.2, 0.3, 0.3), CGSizeMake(640, 480), photo,
                                                    &faceKey, &faceIndex);
            ASSERT_EQ(faceIndex, 1);
            if (photo == 1) annKey = faceKey;
            else if (photo <= 4) store->updateFaceCorrelationFaceKey(annKey, photo, faceIndex);
            else ownKeys[photo] = faceKey;
        }
        ASSERT_GT(annKey, 0);
        NewFaceDetector::FaceNameInfo ann;
        ann.name = pvtest::ns("Ann");
        store->updateFaceNameInfo(&ann, annKey);
        for (Key photo = 5; photo <= 8; ++photo) store->ignoreSimilarFace(false, annKey, int32_t(photo), 1, ownKeys[photo]);

        album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setKey(kPeopleDetailAlbumKey);
        album->setDB(db);
        album->setAlbumMgr(mgr);
        album->addFilter(Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(Key(annKey))));
        album->setSortOrder(0);
        db->endTransaction();
        refilter();

        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        view = std::make_unique<pvtest::GridInScroll>(1000, 600);
        window->setContentView(view->scroll);
        grid = view->grid.get();
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid;
        grid->setPersonResetFaceKey(annKey);
        // Last: a write of the library marks the stored similar faces stale.
        store->setHaveCachedSimilarFaces(true, annKey);
    }
    void TearDown() override {
        if (NSUndoManager *undo = window ? window->undoManager() : nullptr) undo->removeAllActions();
        if (view) view->scroll->removeFromSuperview();
        view.reset();
        if (window) window->close();
        window = nullptr;
        // The work the grid queued on the main loop holds it, and the face
        // store's messages on their way still reach it: both are handled
        // while the library is open, so the grid goes before the library.
        DVThread::generalThread()->waitUntilIdle(10);
        KRVirtualScreen::drain();
        // The page's album is the test's own: the library's closing does not
        // reach it, and it hears the face store no more.
        if (album) album->prepareForRelease();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        AlbumSetFaceSource(nullptr);
        DBSetFaceDetectorFactory(nullptr);
        KRFaceServices::setShared(nullptr);
        KRImageServices::setShared(nullptr);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    }
    void refilter() {
        db->beginWriteTransaction();
        album->_forceFilterScheduling();
        db->endTransaction();
        db->beginTransaction();
        (void)album->photoKeys();
        db->endTransaction();
    }
    // The photo key of a cell, 0 for a header.
    Key photoAt(uint32_t i) { return grid->msPhotos.at(i).photo ? grid->msPhotos.at(i).photo->key() : 0; }
    uint32_t cellOf(Key photo) { return grid->indexWithImageRecKey(photo); }
    KRPhotoInfo *photo(Key key) { return db->photoForKey(key); }
    int32_t faceKeyOn(Key photo) { return store->faceKeyForPhotoKey(photo, 1); }
    // One query's rows over the face database, as python's sqlite3 reads it.
    std::string faceQuery(const std::string &sql) { return evops::queryDatabase(root.file("face.db"), sql); }
    // The key the face database gives the next person it makes (its
    // autoincrement counter, read by sqlite3).
    int32_t nextPersonKeyOnDisk() {
        return std::stoi(faceQuery("SELECT seq FROM sqlite_sequence WHERE name = 'face_name'")) + 1;
    }
    std::vector<int32_t> sectionPhotos() {
        std::vector<int32_t> keys;
        NSArray *list = grid->facesLikeThis();
        for (NSUInteger i = 0; list && i < list->count(); ++i)
            keys.push_back(kr_cast<KRSimilarFace>(list->objectAtIndex(i).get())->imageKey);
        return keys;
    }
    NSUndoManager *undo() { return window->undoManager(); }

    StoreFaceSource faceSource;
    NewFaceDetector *store = nullptr;
    int32_t annKey = 0;
    std::map<Key, int32_t> ownKeys;  // the persons of photos 5 to 8
    Ref<FilterAlbum> album;
    Ref<NSWindow> window;
    std::unique_ptr<pvtest::GridInScroll> view;
    PhotoViewer *grid = nullptr;
};

}  // namespace facestest

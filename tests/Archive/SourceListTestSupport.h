// The source list over a converted sample library, on the virtual screen:
// the list view in its scroll view in a window, its controller, and a fake
// library window above them that records what it is asked.
#pragma once

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Archive/sourcelist/AlbumViewController.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sltest {

class FakeWindow : public AlbumViewControllerHost {
public:
    NSUndoManager *undoManager() override { return undo.get(); }
    bool isInEditMode() override { return false; }
    bool currentDisplayIsOrganizeView() override { return organize; }
    bool hasModalWindowOrSheet() override { return false; }
    bool importIsRunning() override { return importing; }
    void returnToEvents() override { ++returnsToEvents; }
    void clearShelf(const id &) override { ++shelfClears; }
    void clearSelection() override {}
    void setPhotoSelection(const std::vector<uint32_t> &keys) override { chosen = keys; }
    void importAlbums(const std::vector<Ref<Album>> &albums, ImageDB *) override { imported += albums.size(); }
    void showImportInProgressAlert() override { ++importAlerts; }
    void beginImportToAlbum(Album *album, bool deleteAlbumOnCancel) override {
        deviceImports.push_back({album, deleteAlbumOnCancel});
    }
    void publishedAlbumRemoved(Album *, Album *) override {}
    void determinePublishedSectionName(ImageDB *) override {}
    std::vector<AVPublishingService> publishingServices() override { return services; }
    bool validateMenuItem(NSMenuItem *) override { return true; }
    void performCommand(SEL action, const id &sender) override {
        commands.push_back(action.name());
        commandSenders.push_back(sender);
    }
    Album *doDuplicateAlbum(Album *, bool) override { return nullptr; }
    bool currentDisplayIsEventView() override { return eventView; }
    void focusOnEventView(const id &) override { ++eventViewFocused; }
    void photoViewerMouseMoved(NSEvent *) override { ++viewerMoves; }

    Ref<NSUndoManager> undo = makeRef<NSUndoManager>();
    std::vector<AVPublishingService> services;
    bool organize = true, importing = false;
    int returnsToEvents = 0, shelfClears = 0, importAlerts = 0;
    std::vector<std::string> commands;
    std::vector<id> commandSenders;
    bool eventView = false;
    int eventViewFocused = 0, viewerMoves = 0;
    size_t imported = 0;
    std::vector<std::pair<Album *, bool>> deviceImports;
    std::vector<uint32_t> chosen;
};

class SourceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumView::resetQuittingForTesting();  // an earlier test closed its library
        ASSERT_TRUE(session.begin("source-list", NSMakeSize(1024, 768)));
        doc = AlbumOpenSampleLibrary(folder, 3);
        ASSERT_TRUE(doc);
        db = doc->db();
        mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        ASSERT_TRUE(db && mgr);
        window = makeRef<NSWindow>(NSMakeRect(50, 50, 220, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 220, 600));
        view = makeRef<AlbumView>(NSMakeRect(0, 0, 220, 600));
        auto column = makeRef<NSTableColumn>("name"_ns);
        column->setWidth(210);
        view->addTableColumn(column);
        view->setAllowsMultipleSelection(true);
        scroll->setDocumentView(view);
        window->contentView()->addSubview(scroll);
        controller = makeRef<AlbumViewController>();
        controller->setHost(&host);
        controller->setAlbumView(view.get());
        controller->setScrollView(scroll.get());
        controller->setDocument(doc.get());
        controller->addDocument(doc.get());
        view->setDocument(doc.get());
        view->setController(controller.get());
        view->awakeFromNib();
        controller->awakeFromNib();
        view->initialize();
        window->makeKeyAndOrderFront(nullptr);
        drain();
    }
    void TearDown() override {
        drain();
        host.undo->removeAllActions();  // the steps hold albums of the library closed below
        if (view) view->prepareForRelease();
        controller = nullptr;
        if (window) window->close();
        window = nullptr;
        view = nullptr;
        if (doc) doc->close();
        doc = nullptr;
        session.finish(nullptr);
    }
    void drain() { KRVirtualScreen::drain(); }

    // The shown rows: a section's name in brackets, an album's name.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (NSInteger row = 0; row < view->numberOfRows(); ++row) {
            id item = view->itemAtRow(row);
            if (auto *section = kr_cast<AVSection>(item.get())) out.push_back("[" + std::string(section->name()->UTF8String()) + "]");
            else if (auto *album = kr_cast<Album>(item.get())) out.push_back(album->name()->UTF8String());
        }
        return out;
    }
    Album *newAlbum(const char *name) {
        return controller->createNewAlbumInDB(db, NSString::stringWithUTF8String(name), -1, false, false);
    }
    Album *newFolder(const char *name) {
        return controller->createNewFolderInDB(db, NSString::stringWithUTF8String(name), -1, false, false);
    }
    NSPoint screenPointOfRow(NSInteger row) {
        NSRect r = view->rectOfRow(row);
        return window->convertBaseToScreen(view->convertPointToView(NSMakePoint(60, NSMidY(r)), nullptr));
    }

    fixtures::VirtualScreenSession session;
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder folder;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    AlbumMgr *mgr = nullptr;
    FakeWindow host;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<AlbumView> view;
    Ref<AlbumViewController> controller;
};

}  // namespace sltest

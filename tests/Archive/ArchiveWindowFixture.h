// A library window over a converted sample library with the albums
// "Beach" and "Garden", shown on the virtual screen, with fake modes.
#pragma once

#include "tests/Album/AlbumSampleLibrary.h"

#include "Archive/sourcelist/AlbumView.h"
#include "Archive/window/ArchiveWindowLayout.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace archive_test {

// A mode that shows nothing: it keeps the selection it is given.
class KeptSelectionMode : public KRViewController {
public:
    KRSelectionList *retrieveSelection() override
    {
        KRSelectionList *list = KRSelectionListNew();
        for (KRSelectable *s : mKept)
            KRSelectionListAddSelectable(list, s);
        return list;
    }
    void installSelection(KRSelectionList *selection) override
    {
        mKept.clear();
        for (int32_t i = 0; selection && i < selection->count(); ++i)
            mKept.push_back(selection->selectableAtIndex(i));
    }

private:
    std::vector<KRSelectable *> mKept;
};

// An edit mode that edits nothing.
class FakeEditMode : public KeptSelectionMode {};

// Modes that make the photo grid's display (and, when asked, the events
// mode and an edit mode) and refuse the albums named.
class FakeModes : public ArchiveModes {
public:
    bool withEvents = false;  // the events mode too
    bool withEdit = false;    // an edit mode too
    bool makesNone = false;   // no mode at all
    std::function<Ref<KRViewController>()> makePrintProjects;  // the print project mode, when set
    // Makes the mode of any kind first, when set (nil: the kinds below).
    std::function<Ref<KRViewController>(ArchiveModeKind)> makeMode;
    Ref<KRViewController> newModeController(ArchiveModeKind kind) override
    {
        asked.push_back(kind);
        if (makesNone)
            return nullptr;
        if (Ref<KRViewController> made = makeMode ? makeMode(kind) : nullptr)
            return made;
        if (kind == ArchiveModeKind::events && withEvents)
            return Ref<KRViewController>(makeRef<KREventViewController>());
        if (kind == ArchiveModeKind::edit && withEdit)
            return Ref<KRViewController>(makeRef<FakeEditMode>());
        if (kind == ArchiveModeKind::book && makePrintProjects)
            return makePrintProjects();
        return kind == ArchiveModeKind::photoDisplay ? Ref<KRViewController>(makeRef<PhotoDisplay>()) : nullptr;
    }
    bool shouldSelectAlbum(Album *album) override
    {
        return !album || !album->name() || refused.count(album->name()->UTF8String()) == 0;
    }
    std::set<std::string> refused;
    std::vector<ArchiveModeKind> asked;
};

// The application's side, counting the close button's requests.
class FakeApplication : public ArchiveControllerApplication {
public:
    ArchiveControllerHost *archiveController() override { return ArchiveController::front(); }
    void libraryWindowWantsToClose() override { ++closeRequests; }
    int closeRequests = 0;
};

class ArchiveWindowTest : public AlbumSampleLibraryTest {
protected:
    // The photos of the sample library.
    virtual int photoCount() const { return 4; }
    // The library's album of that name, if any.
    Album *named(const char *name)
    {
        for (DBAlbum *a : mgr->dbAlbums())
            if (auto *album = dynamic_cast<Album *>(a);
                album && album->name() && std::string(album->name()->UTF8String()) == name)
                return album;
        return nullptr;
    }
    void SetUp() override
    {
        openLibrary(photoCount());
        if (HasFatalFailure())
            return;
        NSApplication::resetSharedApplication();
        AlbumView::resetQuittingForTesting();  // an earlier test closed its library
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
        NSApplication::sharedApplication();
        mScreen = KRVirtualScreen::current();
        ArchiveModes::setShared(&modes);
        db->beginWriteTransaction();
        for (const char *name : {"Beach", "Garden"}) {
            auto album = Album::initWithDB(db, db->nextKeyAndIncrement(), true);
            album->setName(NSString::stringWithUTF8String(name));
            mgr->addAlbum(album, nullptr);
        }
        db->endTransaction();
        layout = ArchiveWindowLayout::build(doc.get());
        c = layout.controller.get();
        c->setReadyToLoadData(true);
        c->addDocument(doc.get());
        // The cases start on the main area without a mode: each mode is made
        // when a case first asks for it.
        modes.makesNone = true;
        c->activate();
        modes.makesNone = false;
        modes.asked.clear();
        c->rebuildAlbumView();
        layout.window->makeKeyAndOrderFront(nullptr);
        KRVirtualScreen::drain();
    }
    void TearDown() override
    {
        if (c) {
            c->prepareForRelease();
            c->deactivate();
        }
        if (layout.window)
            layout.window->close();
        KRVirtualScreen::drain();
        layout = {};
        c = nullptr;
        ArchiveModes::setShared(nullptr);
        ArchiveControllerSetApplication(nullptr);
        NSApplication::resetSharedApplication();
        AlbumSampleLibraryTest::TearDown();
    }
    NSInteger rowNamed(const char *name)
    {
        NSOutlineView *list = c->outlineView();
        for (NSInteger row = 0; row < list->numberOfRows(); ++row)
            if (auto *album = kr_cast<Album>(list->itemAtRow(row).get());
                album && album->name() && std::string(album->name()->UTF8String()) == name)
                return row;
        return -1;
    }
    void clickRow(NSTableView *table, NSInteger row)
    {
        table->scrollRowToVisible(row);
        const NSRect r = table->convertRectToView(table->rectOfRow(row), nullptr);
        mScreen->click(table->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))));
        KRVirtualScreen::drain();
    }
    // The album of that name, given the library's photos and shown by a
    // click on its row (nil, with a failure, when it cannot be).
    Album *showWithPhotos(const char *name)
    {
        Album *album = named(name);
        EXPECT_TRUE(album) << name;
        if (!album)
            return nullptr;
        db->beginWriteTransaction();
        album->addUniqueWithArray(photos, false);
        db->endTransaction();
        clickRow(c->outlineView(), rowNamed(name));
        EXPECT_EQ(currentName(), name);
        return currentName() == name ? album : nullptr;
    }
    // Selects the photo view's rows, and lets the selection be announced.
    void chooseRows(std::initializer_list<NSUInteger> rows)
    {
        auto set = NSMutableIndexSet::indexSet();
        for (NSUInteger row : rows)
            set->addIndex(row);
        c->photoView()->selectRowIndexes(set.get(), false);
        KRVirtualScreen::drain();
    }
    std::string currentName() const
    {
        auto *album = dynamic_cast<Album *>(doc->currentAlbum());
        return album && album->name() ? album->name()->UTF8String() : "(none)";
    }

    FakeModes modes;
    ArchiveWindowLayout layout;
    ArchiveController *c = nullptr;
    KRVirtualScreen *mScreen = nullptr;
};

// Every visible view of a class, in any window.
template <class View>
inline std::vector<View *> visibleViews()
{
    std::vector<View *> found;
    std::function<void(NSView *)> search = [&](NSView *v) {
        if (auto *view = kr_cast<View>(v); view && !v->isHiddenOrHasHiddenAncestor())
            found.push_back(view);
        for (auto &sub : v->subviewList())
            search(sub.get());
    };
    Ref<NSArray> windows = NSApp->windows();
    for (const id &w : *windows)
        if (auto *window = kr_cast<NSWindow>(w.get()); window && window->isVisible())
            search(window->frameView());
    return found;
}

inline NSButton *buttonTitled(const std::string &title)
{
    for (NSButton *button : visibleViews<NSButton>())
        if (button->title()->UTF8String() == title)
            return button;
    return nullptr;
}

}  // namespace archive_test

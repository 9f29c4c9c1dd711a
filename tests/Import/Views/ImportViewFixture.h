// The import views' tests: a camera card's library, a window on the virtual
// screen and the library window as the views see it.
#pragma once

#include "Import/ImportArchiveController.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "tests/Import/CameraCardFixture.h"

namespace import_test {

// The library window as the views see it.
class FakeWindowController : public ImportArchiveController {
public:
    void switchImportToImportView(Album *album) override { switched.push_back(album); }
    DBDocument *document() override { return shown; }
    NSWindow *documentWindow() override { return window; }
    ImportPhotoViewer *photoViewer() override { return browser; }
    NSView *albumView() override { return nullptr; }
    void editImageUsingPreference(const id &) override {}
    void deleteSelectedImages(const id &) override {}
    void selectAlbum(DBAlbum *) override {}
    DBDocument *shown = nullptr;
    NSWindow *window = nullptr;
    ImportPhotoViewer *browser = nullptr;
    std::vector<Album *> switched;  // the albums it was asked to show
};

class ImportViewTest : public CameraCardTest {
protected:
    void SetUp() override {
        CameraCardTest::SetUp();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::resetSharedApplication();
        NSApplication::sharedApplication();
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 700, 500), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
        owner.shown = document.get();
        owner.window = window.get();
    }
    void TearDown() override {
        if (window) window->close();
        window = nullptr;
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);  // the program's screen again: it answers modal panels
        CameraCardTest::TearDown();
    }
    static std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

    FakeWindowController owner;
    Ref<NSWindow> window;
};

}  // namespace import_test

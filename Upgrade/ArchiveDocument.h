// ArchiveDocument: the application's library document. The upgrade driver
// uses it without a window: initializeForUpgradeFromPath() reads and
// converts the old library through DBDocument, then saves everything at
// once. It also knows the default library location ("RootDirectory7") and
// the list of recent libraries, and fits a library window to the screen.
#pragma once

#include "DB/DBDocument.h"
#include "platform/Foundation/NSGeometry.h"

class NSWindow;

class ArchiveDocument : public DBDocument {
    KR_DECLARE_CLASS(ArchiveDocument, DBDocument)
public:
    ArchiveDocument() = default;

    // Answers whether the library was read (and, for an old one, converted
    // and committed).
    bool initializeForUpgradeFromPath(const Ref<NSString> &root);
    bool setRoot(const Ref<NSString> &root, bool rootHasSpecialAlbums);
    bool isApplicationLibraryDocument() const override { return true; }

    static Ref<NSString> defaultRootPath();
    static void setDefaultRootPath(const Ref<NSString> &path);
    void addRootToHistory(const Ref<NSString> &root);
    void start();

    // The content size a window of contentSize gets on a screen whose
    // visible size is screenSize; *changed is false when it stays.
    static NSSize fittedContentSize(NSSize contentSize, NSSize screenSize, bool *changed);
    // Fits the window to the main screen (with the resolution warning on a
    // screen below 800 by 600).
    static void fitWindowToScreen(NSWindow *window);

private:
    void showMissingLibraryAlert();
};

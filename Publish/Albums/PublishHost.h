// What web publishing needs of the program around it: the library document
// of the application and the one it shows, the library window's controller of
// a document, the preferences window and the mail program. The start-up
// layer implements it and installs it with PublishSetHost; unset (headless,
// tests) there is no library document, no document has a window, the
// preferences stay shut and no mail is sent.
#pragma once

#include "platform/Foundation/NSString.h"

class ArchiveController;
class DBDocument;

class PublishHost {
public:
    virtual ~PublishHost() = default;
    // The application's library document (null: none open).
    virtual DBDocument *archiveDocument() = 0;
    // The library document whose current album the program shows (null: none).
    virtual DBDocument *currentDocument() = 0;
    // The controller of the document's library window (null: no window).
    virtual ArchiveController *libraryWindowController(DBDocument *document) = 0;
    // Opens the preferences window, where the online account is set up.
    virtual void showPreferencePanel() = 0;
    // Hands a plain-text mail to the user's mail program (from any thread).
    virtual void composeEmailWithSubject(const Ref<NSString> &subject, const Ref<NSString> &body) = 0;
};

void PublishSetHost(PublishHost *host);
// The installed host, or null.
PublishHost *PublishInstalledHost();
// The installed host, or one with the neutral answers.
PublishHost &PublishApp();

// Web publishing's view of the program: the application controller's library
// document, the document the program shows, a library document's window
// controller, the preferences window and the mail program.
#pragma once

#include "Publish/Albums/PublishHost.h"

class ProgramPublishHost : public PublishHost {
public:
    // The application controller's library document (none without a controller).
    DBDocument *archiveDocument() override;
    // The application controller's library document; without a controller,
    // the front library window's.
    DBDocument *currentDocument() override;
    // The controller a library document's window hands it (none for another document).
    ArchiveController *libraryWindowController(DBDocument *document) override;
    // The application controller's preferences window (nothing without a controller).
    void showPreferencePanel() override;
    // The mail program, through the mail host.
    void composeEmailWithSubject(const Ref<NSString> &subject, const Ref<NSString> &body) override;
};

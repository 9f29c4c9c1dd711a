#include "app/ProgramPublishHost.h"

#include "Archive/window/ArchiveController.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppController.h"
#include "app/ProgramMail.h"

DBDocument *ProgramPublishHost::archiveDocument()
{
    AppController *controller = AppController::controller();
    return controller ? controller->archiveDocument() : nullptr;
}

DBDocument *ProgramPublishHost::currentDocument()
{
    if (AppController::controller())
        return archiveDocument();
    ArchiveController *front = ArchiveController::front();
    return front ? front->document() : nullptr;
}

ArchiveController *ProgramPublishHost::libraryWindowController(DBDocument *document)
{
    auto *library = dynamic_cast<ArchiveDocument *>(document);
    return library ? library->controller() : nullptr;
}

void ProgramPublishHost::showPreferencePanel()
{
    if (AppController *controller = AppController::controller())
        controller->showPreferencePanel(nullptr);
}

void ProgramPublishHost::composeEmailWithSubject(const Ref<NSString> &subject, const Ref<NSString> &body)
{
    ProgramMailHost::composeEmailWithSubject(subject, body);
}

#include "app/ProgramSearchHost.h"

#include "Album/AlbumKeywords.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "People/completion/PeoplePicker.h"
#include "app/ProgramHosts.h"

ImageDB *ProgramSearchHost::documentStore()
{
    auto *delegate = dynamic_cast<ProgramApplicationDelegate *>(DBApplication::delegate());
    return delegate ? delegate->firstDBWithDocument() : nullptr;
}

AlbumInterface *ProgramDocumentAlbum()
{
    ImageDB *db = ProgramSearchHost::documentStore();
    return db && db->document() ? db->document()->currentAlbum() : nullptr;
}

KRLibraryStore *ProgramSearchHost::currentLibrary() { return documentStore(); }

KeywordMgr *ProgramSearchHost::keywordMgr()
{
    ImageDB *db = documentStore();
    auto *keywords = db ? dynamic_cast<AlbumKeywordManager *>(db->keywordMgr()) : nullptr;
    return keywords ? keywords->manager() : nullptr;
}

AlbumInterface *ProgramSearchHost::currentAlbum() { return ProgramDocumentAlbum(); }


void ProgramSearchHost::showPeoplePicker(NSRect screenRect, NSObject *target, SEL action, NSArray *completions)
{
    PeoplePicker::sharedPicker()->showPointingAtRect(screenRect, target, action, Ref<NSArray>(completions));
}

void ProgramSearchHost::hidePeoplePicker() { PeoplePicker::sharedPicker()->hide(); }

bool ProgramSearchHost::isPeoplePicker(const id &sender) { return sender.get() == PeoplePicker::sharedPicker(); }

Ref<NSString> ProgramSearchHost::selectedFaceName(const id &picker)
{
    return isPeoplePicker(picker) ? PeoplePicker::sharedPicker()->selectedFaceName() : nullptr;
}

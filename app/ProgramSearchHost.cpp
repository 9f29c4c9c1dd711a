#include "app/ProgramSearchHost.h"

#include "Album/AlbumKeywords.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Location/LocationPicker.h"
#include "People/completion/PeoplePicker.h"
#include "platform/Foundation/KRWeak.h"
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

bool ProgramSearchHost::peoplePickerIsVisible() { return PeoplePicker::sharedPicker()->isVisible(); }

Ref<NSArray> ProgramSearchHost::peoplePickerCompletions()
{
    return Ref<NSArray>(PeoplePicker::sharedPicker()->completions());
}

namespace {

// The place picker reports its area as the field's action, the picker the sender.
class PlaceSearchTarget : public LocationPickerTarget {
public:
    void searchAreaChanged(LocationPicker *picker) override
    {
        if (NSObject *to = target.get(); to && action && picker)
            to->performSelector(action, id(Ref<LocationPicker>(picker)));
    }
    KRWeak<NSObject> target;
    SEL action;
};

PlaceSearchTarget &placeSearchTarget()
{
    static PlaceSearchTarget target;
    return target;
}

}  // namespace

bool ProgramSearchHost::locationPickerIsVisible() { return LocationPicker::sharedPicker()->isVisible(); }

void ProgramSearchHost::showLocationPicker(NSRect screenRect, NSObject *target, SEL action, NSObject *cancelTarget,
                                           SEL cancelAction)
{
    PlaceSearchTarget &reports = placeSearchTarget();
    reports.target = target;
    reports.action = action;
    LocationPicker::sharedPicker()->showAtRect(screenRect, &reports, cancelTarget, cancelAction);
}

bool ProgramSearchHost::isLocationPicker(const id &sender)
{
    return sender && sender.get() == LocationPicker::sharedPicker().get();
}

NSRect ProgramSearchHost::locationPickerMapRect() { return LocationPicker::sharedPicker()->mapRect(); }

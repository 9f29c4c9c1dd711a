// The search field's view of the program: the open library document's store,
// its keyword manager, the album the document shows and the people views'
// person picker.
#pragma once

#include "ui/search/SearchHost.h"

class ImageDB;

// The album the first open library document shows, or null.
AlbumInterface *ProgramDocumentAlbum();

class ProgramSearchHost : public SearchHost {
public:
    KRLibraryStore *currentLibrary() override;
    KeywordMgr *keywordMgr() override;
    AlbumInterface *currentAlbum() override;
    void showPeoplePicker(NSRect screenRect, NSObject *target, SEL action, NSArray *completions) override;
    void hidePeoplePicker() override;
    bool isPeoplePicker(const id &sender) override;
    Ref<NSString> selectedFaceName(const id &picker) override;
    bool peoplePickerIsVisible() override;
    Ref<NSArray> peoplePickerCompletions() override;
    // The places views' shared place picker, reporting its area to the
    // target's action with itself as sender.
    bool locationPickerIsVisible() override;
    void showLocationPicker(NSRect screenRect, NSObject *target, SEL action, NSObject *cancelTarget,
                            SEL cancelAction) override;
    bool isLocationPicker(const id &sender) override;
    NSRect locationPickerMapRect() override;

    // The store of the first open library document, or null.
    static ImageDB *documentStore();
};

// Fakes of what the search field asks its host: a library store with photos
// (dates, keywords), a keyword manager, the album the window shows, and a
// person picker.
#pragma once

#include "SearchTestSupport.h"

#include "ui/search/PopupSearchField.h"
#include "ui/search/SearchHost.h"

#include "Album/KeywordMgr.h"
#include "model/AlbumInterface.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "platform/AppKit/NSControl.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace searchtest {

class FakeAlbum : public AlbumInterface {
    KR_DECLARE_CLASS(FakeAlbum, AlbumInterface)
public:
    FakeAlbum() = default;
    uint32_t key() const override { return mKey; }
    AlbumInterface *representedAlbum() override { return mRepresented ? mRepresented.get() : this; }
    KRPhotoList *visiblePhotos() override;
    uint32_t mKey = 1;
    std::vector<KRPhotoInfo *> mPhotos;
    Ref<AlbumInterface> mRepresented;
};

// Stands in for the people views' picker.
class FakePeoplePicker : public NSObject {
    KR_DECLARE_CLASS(FakePeoplePicker, NSObject)
public:
    FakePeoplePicker() = default;
    Ref<NSString> name;
};

class FakeSearchHost : public SearchHost {
public:
    KRLibraryStore *currentLibrary() override { return library; }
    KeywordMgr *keywordMgr() override { return keywords.get(); }
    AlbumInterface *currentAlbum() override { return album.get(); }
    bool isSearcherFilterAlbum(AlbumInterface *a) override { return a && a->key() == searcherKey; }
    Ref<NSArray> completionsForFaceName(const Ref<NSString> &name) override;
    void computeCountsForCompletions(NSArray *completions, const std::vector<uint32_t> &keys) override {
        countedKeys = keys;
    }
    void showPeoplePicker(NSRect rect, NSObject *target, SEL action, NSArray *completions) override {
        ++peopleShown;
        peopleTarget = target;
        peopleAction = action;
    }
    void hidePeoplePicker() override { ++peopleHidden; }
    bool isPeoplePicker(const id &sender) override { return kr_cast<FakePeoplePicker>(sender.get()) != nullptr; }
    Ref<NSString> selectedFaceName(const id &picker) override { return kr_cast<FakePeoplePicker>(picker.get())->name; }
    bool locationPickerIsVisible() override { return locationVisible; }
    void showLocationPicker(NSRect rect, NSObject *target, SEL action, NSObject *cancelTarget,
                            SEL cancelAction) override {
        ++locationShown;
        locationTarget = target;
        locationCancelTarget = cancelTarget;
        locationAction = action;
        locationCancelAction = cancelAction;
        locationRect = rect;
    }

    KRLibraryStore *library = nullptr;
    Ref<KeywordMgr> keywords;
    Ref<FakeAlbum> album;
    uint32_t searcherKey = 0xFFFF;
    std::vector<std::string> names;        // the people the engine knows
    std::vector<std::string> queriedNames;  // the names it was asked about
    std::vector<uint32_t> countedKeys;
    int peopleShown = 0, peopleHidden = 0;
    NSObject *peopleTarget = nullptr;
    SEL peopleAction;
    bool locationVisible = false;
    int locationShown = 0;
    NSObject *locationTarget = nullptr, *locationCancelTarget = nullptr;
    SEL locationAction, locationCancelAction;
    NSRect locationRect = NSZeroRect;
};

// A library of photos with dates and keyword keys, the keyword manager and
// the album showing the photos, installed as the search host.
class FakeLibrary {
public:
    explicit FakeLibrary(const std::string &root);
    ~FakeLibrary();
    // A keyword of the manager; answers its key.
    uint32_t addKeyword(const char *title);
    KRPhotoInfo *addPhoto(double date, std::vector<uint32_t> keywordKeys = {});

    FakeSearchHost host;
    Ref<fixtures::FakeLibraryStore> store;

private:
    fixtures::FakeImageServices mServices;
    uint32_t mNextPhotoKey = 1;
};

// A search field in a window over the fake library, its actions counted;
// the shared pickers are let go after each case.
class SearchFieldTest : public SearchTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The search object's description, "(nil)" for none.
    std::string objectText() const;

    std::unique_ptr<FakeLibrary> mLibrary;
    Ref<NSWindow> mWindow;
    Ref<PopupSearchField> mField;
    Ref<SearchTarget> mTarget;
};

}  // namespace searchtest

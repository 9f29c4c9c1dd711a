// KRPersonSelectable: the photos of one person as a selectable photo list
// (selectable and list kind 4), so the interface can treat a selected person
// like an event or a stack; PersonSelectableHolder carries one through the
// message-based interface classes.
#pragma once

#include "model/KRObject.h"
#include "model/KRPhotoList.h"

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

class KRPersonSelectable : public KRPhotoList, public KRSelectable {
public:
    KRPersonSelectable() = default;
    ~KRPersonSelectable() override = default;

    // KRPhotoList: "Person: key=<key>\n" followed by the list's own description.
    int32_t listKind() const override { return kKRListPerson; }
    Ref<NSString> listDescription() const override;

    // KRSelectable
    const char *className() const override { return "KRPersonSelectable"; }
    int32_t selectableKind() const override { return kKRSelectablePerson; }
    Ref<NSString> description() const override { return listDescription(); }
    KRLibraryStore *database() const override { return listDatabase(); }
    uint32_t key() const override { return uint32_t(mPersonKey); }
    Ref<NSString> uid() const override { return nullptr; }
    void setUid(const Ref<NSString> &uid) override {}

    int32_t personKey() const { return mPersonKey; }
    void setPersonKey(int32_t key) { mPersonKey = key; }
    Ref<NSString> personName() const { return mPersonName; }
    void setPersonName(const Ref<NSString> &name) { mPersonName = name; }

private:
    int32_t mPersonKey = 0;
    Ref<NSString> mPersonName;
};

class PersonSelectableHolder : public NSObject {
    KR_DECLARE_CLASS(PersonSelectableHolder, NSObject)
public:
    PersonSelectableHolder() = default;
    // With the flag set, the holder releases one reference of the list when
    // it goes (the list is deleted when that was the last one).
    ~PersonSelectableHolder() override;

    // A holder that leaves the list alone when it goes.
    static Ref<PersonSelectableHolder> hold(KRPersonSelectable *person) { return hold(person, false); }
    static Ref<PersonSelectableHolder> hold(KRPersonSelectable *person, bool deleteOnDealloc);
    void initWithPerson(KRPersonSelectable *person, bool deleteOnDealloc);
    KRPersonSelectable *person() const { return mPerson; }

private:
    KRPersonSelectable *mPerson = nullptr;
    bool mDeleteOnDealloc = false;
};

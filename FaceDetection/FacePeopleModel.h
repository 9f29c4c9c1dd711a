// The records the people views get from the face store: the people grid's
// model (one KRPersonInfo per named person with the faces it shows) and the
// rows of the name-completion menus (PersonCompletionItem).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <utility>
#include <vector>

class NewFaceDetector;

// One person of the people grid.
class KRPersonInfo : public NSObject {
    KR_DECLARE_CLASS(KRPersonInfo, NSObject)
public:
    KRPersonInfo() = default;
    void setupPersonInfo(uint32_t faceKey, const Ref<NSString> &name, const Ref<NSString> &email,
                         const Ref<NSString> &fullName, int32_t manualOrder);
    void addFace(uint32_t photoKey, int32_t faceIndex) { faces.emplace_back(photoKey, faceIndex); }

    uint32_t faceKey = 0, keyImageKey = 0;
    Ref<NSString> name, email, fullName;
    std::vector<std::pair<uint32_t, int32_t>> faces;  // photo key, face index, in the order added
    int32_t manualOrder = 999999;
};

class KRPeopleModel : public NSObject {
    KR_DECLARE_CLASS(KRPeopleModel, NSObject)
public:
    KRPeopleModel() = default;
    void setRepresentedImageKeys(const Ref<NSIndexSet> &keys) { mRepresentedImageKeys = keys; }
    void setRepresentedFaceKeys(const Ref<NSIndexSet> &keys) { mRepresentedFaceKeys = keys; }
    Ref<NSIndexSet> representedImageKeys() const { return mRepresentedImageKeys; }
    Ref<NSIndexSet> representedFaceKeys() const { return mRepresentedFaceKeys; }
    void addPersonInfo(const Ref<KRPersonInfo> &person) { mPeople.push_back(person); }
    NSUInteger unfilteredPersonCount() const { return mPeople.size(); }
    Ref<KRPersonInfo> unfilteredPersonAtIndex(NSUInteger index) const
    {
        return index < mPeople.size() ? mPeople[index] : nullptr;
    }
    // The library the model shows (its database object).
    void setDatabase(const id &database) { mDatabase = database; }
    id database() const { return mDatabase; }

private:
    Ref<NSIndexSet> mRepresentedImageKeys, mRepresentedFaceKeys;
    std::vector<Ref<KRPersonInfo>> mPeople;
    id mDatabase;
};

// One row of a name-completion menu.
class PersonCompletionItem : public NSObject {
    KR_DECLARE_CLASS(PersonCompletionItem, NSObject)
public:
    PersonCompletionItem() = default;
    void initWithFaceNameInfo(const Ref<NSString> &name, const Ref<NSString> &fullName, const Ref<NSString> &email,
                              int32_t faceKey);
    // The picture: the tile of the person's key face (through the store's
    // key photo, which the look-up may store anew).
    void acquireImageUsingDatabase(NewFaceDetector *faces);
    void setMatchCount(NSUInteger count) { matchCount = count; }

    Ref<NSString> name, fullName, email;
    int32_t faceKey = 0;
    NSUInteger matchCount = 0;
    int itemType = 0;
    uint32_t keyImageKey = 0;
    int32_t keyFaceIndex = 0;
    Ref<NSString> imagePath;  // nil without key face or tile
};

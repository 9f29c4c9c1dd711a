// GeoType and GeoHierarchy: the entities of a reverse-geocoding answer and
// their top-down chain; JSONParser reads the service's JSON answers into them
// and into a flat address dictionary.
#pragma once

#include "platform/Foundation/Foundation.h"

class GeoType : public NSObject {
    KR_DECLARE_CLASS(GeoType, NSObject)
public:
    GeoType() = default;
    // initWithBaseDictionary: one entity object of the answer's "con" array
    // (nil leaves every property zero).
    explicit GeoType(const Ref<NSDictionary> &entity);

    int parentId() const { return mParentId; }
    void setParentId(int parentId) { mParentId = parentId; }
    int dbKey() const { return mDBKey; }
    void setDBKey(int key) { mDBKey = key; }
    int uniqueId() const { return mUniqueId; }
    int type() const { return mType; }
    int category() const { return mCategory; }
    const Ref<NSString> &defaultLanguageCode() const { return mDefaultLanguageCode; }
    const Ref<NSString> &defaultLanguageLabel() const { return mDefaultLanguageLabel; }
    const Ref<NSMutableDictionary> &otherTranslations() const { return mOtherTranslations; }
    NSPoint centroid() const { return mCentroid; }  // x longitude, y latitude
    const Ref<NSMutableArray> &boundaries() const { return mBoundaries; }  // NSBezierPath per ring
    float north() const { return mNorth; }
    float south() const { return mSouth; }
    float east() const { return mEast; }
    float west() const { return mWest; }
    float geoVersion() const { return mGeoVersion; }
    bool isLowest() const { return mIsLowest; }

    // The default label for its own language, else the translation, else the default label.
    Ref<NSString> labelForLanguage(const Ref<NSString> &language) const;
    Ref<NSString> description() const override;

private:
    void readOutline(const id &vertices);

    int mParentId = 0, mDBKey = 0, mUniqueId = 0, mType = 0, mCategory = 0;
    Ref<NSString> mDefaultLanguageCode, mDefaultLanguageLabel;
    Ref<NSMutableDictionary> mOtherTranslations = NSMutableDictionary::dictionary();
    NSPoint mCentroid{0, 0};
    Ref<NSMutableArray> mBoundaries;
    float mNorth = 0, mSouth = 0, mEast = 0, mWest = 0, mGeoVersion = 0;
    bool mIsLowest = false;
};

class GeoHierarchy : public NSObject {
    KR_DECLARE_CLASS(GeoHierarchy, NSObject)
public:
    GeoHierarchy() = default;
    // initWithGeoTypes:dataString:
    GeoHierarchy(const Ref<NSArray> &geoTypes, const Ref<NSString> &dataString);

    const Ref<NSArray> &geoTypes() const { return mGeoTypes; }
    Ref<GeoType> topLevelGeoType() const { return mTop; }
    Ref<GeoType> bottomLevelGeoType() const { return mBottom; }
    const Ref<NSString> &dataString() const { return mDataString; }
    const Ref<NSDictionary> &flatDictionary() const { return mFlatDictionary; }
    void setFlatDictionary(const Ref<NSDictionary> &flat) { mFlatDictionary = flat; }

    // The entity of the type nearest the bottom, nil when none.
    Ref<GeoType> geoTypeOfType(int type) const;
    // The first entity whose uniqueId is the entity's parentId, nil when none.
    Ref<GeoType> parentOfGeoType(const Ref<GeoType> &entity) const;
    // The entities whose parentId is the entity's uniqueId, in order.
    Ref<NSMutableArray> childrenOfGeoType(const Ref<GeoType> &entity) const;
    Ref<NSString> description() const override;

private:
    Ref<NSArray> mGeoTypes = NSArray::array();
    Ref<GeoType> mTop, mBottom;
    Ref<NSString> mDataString;
    Ref<NSDictionary> mFlatDictionary;
};

// Readers of the service's JSON answers (class methods only).
class JSONParser {
public:
    static id nestedDictionaryWithJSONString(const Ref<NSString> &json);
    static Ref<NSMutableDictionary> flatDictionaryWithJSONString(const Ref<NSString> &json);
    static Ref<NSMutableArray> geoTypesWithJSONString(const Ref<NSString> &json);
    static Ref<GeoHierarchy> geoHierarchyWithJSONString(const Ref<NSString> &json);

    static Ref<NSMutableDictionary> _flattenContainer(const id &container);
    static void _addLabelForTypeIdFromDictionary(const Ref<NSDictionary> &entity, const Ref<NSMutableDictionary> &flat);
};

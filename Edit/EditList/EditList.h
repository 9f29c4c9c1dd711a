// A photo's non-destructive edit settings: a dictionary whose top-level keys
// name adjustments ("crop", "rotation", "contrast", "limits", ...) and whose
// values are sub-dictionaries holding "version" and the adjustment's values.
// EditList is immutable; MutableEditList can store a value (setEdit). The old
// fixed-layout record (EditListData) converts both ways, and the list answers
// the affine transform from the original image to the edited one.
//
// Copies share nothing a later change could reach: a mutable edit list copies
// a sub-dictionary before it changes it.
#pragma once

#include "SqDB/IFFPhotoRecord.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CGGeometry.h"

#include <cstdio>

class MutableEditList;

class EditList : public NSObject {
    KR_DECLARE_CLASS(EditList, NSObject)
public:
    EditList();  // an empty edit list
    // An immutable copy of the dictionary (an empty one for nil).
    static Ref<EditList> editListWithDictionary(const Ref<NSDictionary> &dictionary);
    // From an old record (null: none), the RAW flag and retouch events.
    static Ref<EditList> editListWithEditListData(const EditListData *data, bool forRAW = false,
                                                  int32_t blemishEventCount = 0,
                                                  const EditBlemishEvent *blemishData = nullptr);

    const Ref<NSDictionary> &data() const { return mData; }
    bool hasEdits() const;
    bool isRotateOnly() const;
    bool hasCrop() const;
    NSRect cropRect() const;
    float rotation() const;  // in [0, 360)
    bool hasKey(const Ref<NSString> &key) const;
    float editForKey(const Ref<NSString> &key) const;
    Ref<NSDictionary> dictionaryForKey(const Ref<NSString> &key) const;
    bool isEqualToEditListDictionary(const Ref<NSDictionary> &dictionary) const;
    bool isEqualToEditList(const Ref<EditList> &other) const;
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;

    // The old fixed-layout record of these settings.
    void editListData(EditListData *out) const;
    // Original image to current image, in unit coordinates (origin lower left).
    CGAffineTransform transformForOriginalToCurrentWithAspectRatio(float aspectRatio) const {
        return transformForOriginalToCurrentWithAspectRatio(aspectRatio, true, true, true);
    }
    CGAffineTransform transformForOriginalToCurrentWithAspectRatio(float aspectRatio, bool withCrop,
                                                                   bool andStraighten, bool andRotate) const;

    Ref<NSString> description() const override;  // the dump text
    void dump() const;                            // the dump text to standard output
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;
    Ref<EditList> copy() const { return kr_cast<EditList>(copyWithZone(nullptr)); }
    Ref<MutableEditList> mutableCopy() const;

protected:
    friend class MutableEditList;
    void fillFromEditListData(const EditListData *data, bool forRAW, int32_t count, const EditBlemishEvent *events);
    Ref<NSDictionary> mData;
};

class MutableEditList : public EditList {
    KR_DECLARE_CLASS(MutableEditList, EditList)
public:
    MutableEditList();
    // A mutable copy of the top level (an empty dictionary for nil).
    static Ref<MutableEditList> editListWithDictionary(const Ref<NSDictionary> &dictionary);
    static Ref<MutableEditList> editListWithEditListData(const EditListData *data, bool forRAW = false,
                                                         int32_t blemishEventCount = 0,
                                                         const EditBlemishEvent *blemishData = nullptr);
    Ref<NSMutableDictionary> mutableData() const;
    // Stores the value under key inside the key's sub-dictionary (made with
    // "version" 1.0 when absent; copied before it changes).
    void setEdit(float value, const Ref<NSString> &key);
    id copyWithZone(void *zone) const override;
};

// Writes a transform by name as "\ta %f b %f", "\tc %f d %f", "\ttx %f ty %f".
void EditListLogTransform(const char *name, const CGAffineTransform &t, FILE *out);

// The version-1 RAW white-balance model: colour temperature in kelvin, tint
// on the scale of plus or minus 150, chromaticity x, y.
void RAWV1DaylightXYForTemperature(double temperature, double *x, double *y);
double RAWV1MaxTintForTemperature(double temperature);
void RAWV1XYFromTemperatureTint(double temperature, double tint, double *x, double *y);
void RAWV1TemperatureTintFromXY(double x, double y, double *temperature, double *tint);

// The version-2 model, Robertson's method over his isotemperature table
// (reciprocal temperatures 0 to 600 per megakelvin; temperatures outside
// that range are taken at its nearer end).
void RAWV2XYFromTemperatureTint(double temperature, double tint, double *x, double *y);
void RAWV2TemperatureTintFromXY(double x, double y, double *temperature, double *tint);

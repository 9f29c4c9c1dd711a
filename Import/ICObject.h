// Picture-device objects: `ICObject`, one object of a device's tree (the
// device list, a device, a folder, a file) with its cached property
// dictionary and properties, and `ICProperty`, one property handle with its
// description. What a dictionary says (type, name, lock, date taken), the
// text of a property's data and the film rolls a device marks come from
// here; the device calls themselves go through `ICAPlatformCalls`.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "support/SupportBase.h"

#include <cstdint>
#include <functional>
#include <vector>

// The description of a property: its four-character type, data type, data
// size in bytes and flags.
struct ICAPropertyInfo {
    uint32_t propertyType = 0;
    uint32_t dataType = 0;
    uint32_t dataSize = 0;
    uint32_t dataFlags = 0;
};

// The device calls the objects make, each answering the device's 16-bit
// error. The calls in place until a device backend installs its own find no
// device.
struct ICAPlatformCalls {
    std::function<int16_t(uint32_t object, Ref<NSDictionary> *dictionary)> copyObjectPropertyDictionary;
    std::function<int16_t(uint32_t object, uint32_t type, uint32_t *property, ICAPropertyInfo *info)>
        getPropertyByType;
    // With no data address only the size is reported.
    std::function<int16_t(uint32_t property, uint32_t startByte, uint32_t requestedSize, void *data,
                          uint32_t *actualSize)>
        getPropertyData;
    std::function<int16_t(uint32_t object, uint32_t message, uint32_t startByte, const void *data, uint32_t size,
                          uint32_t dataType)>
        objectSendMessage;
};

constexpr int16_t kICANoDeviceError = -9704;

class ICProperty : public NSObject {
    KR_DECLARE_CLASS(ICProperty, NSObject)
public:
    static Ref<ICProperty> icPropertyWithProperty(uint32_t property, const ICAPropertyInfo &info);
    uint32_t property() const { return mProperty; }
    void setProperty(uint32_t property) { mProperty = property; }
    const ICAPropertyInfo *propertyInfo() const { return &mPropertyInfo; }
    void setPropertyInfo(const ICAPropertyInfo *info) { mPropertyInfo = info ? *info : ICAPropertyInfo{}; }

private:
    uint32_t mProperty = 0;
    ICAPropertyInfo mPropertyInfo;
};

class ICObject : public NSObject {
    KR_DECLARE_CLASS(ICObject, NSObject)
public:
    static constexpr uint32_t kCamera = FourCC("cmra"), kImage = FourCC("imag"), kMovie = FourCC("moov"),
                              kDirectory = FourCC("dire"), kOther = FourCC("othe");
    static constexpr uint32_t kDeleteOneMessage = FourCC("del1");
    static constexpr uint32_t kNameProperty = FourCC("ifil"), kDateProperty = FourCC("9003"),
                              kRollDataProperty = FourCC("idat");

    static Ref<ICObject> icObjectWithICAObject(uint32_t object);
    // Empty calls put the no-device ones back.
    static void setPlatformCalls(ICAPlatformCalls calls);

    uint32_t icaObject() const { return mICAObject; }
    void setICAObject(uint32_t object) { mICAObject = object; }
    // "ICA 0x%8x" with the handle.
    Ref<NSString> description() const override;
    // Two wrappers of one handle are the same object.
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override { return mICAObject; }

    // The "file" code of the property dictionary; all false without one.
    bool isCamera() { return fileType() == kCamera; }
    bool isImage() { return fileType() == kImage; }
    bool isMovie() { return fileType() == kMovie; }
    bool isDirectory() { return fileType() == kDirectory; }
    bool isLocked();

    Ref<NSDictionary> getPropertyDictionary(bool force);
    void setPropertyDictionary(const Ref<NSDictionary> &dictionary);
    int16_t retrievePropertyDictionary();
    // "volume", else "ifil", with its escapes undone.
    Ref<NSString> getName(bool force);

    // The cached property of the type; forced, the cached ones of that type
    // are dropped and one fresh one fetched.
    Ref<ICProperty> getPropertyByType(uint32_t type, bool forceUpdate);
    Ref<ICProperty> retrievePropertyByType(uint32_t type);
    Ref<NSData> retrievePropertyData(ICProperty *property) { return retrievePropertyData(property, 0, -1); }
    // maxSize -1 is the property's advertised size; nil below 1 byte.
    Ref<NSData> retrievePropertyData(ICProperty *property, uint32_t startByte, int64_t maxSize);
    uint32_t retrievePropertyDataSize(ICProperty *property);
    // The text a property's data holds: up to its first zero byte, never past
    // its end; nil without data.
    Ref<NSString> propertyText(uint32_t type);
    static Ref<NSString> textOfPropertyData(const Ref<NSData> &data);
    // A device's "%Y:%m:%d %H:%M:%S" date ("9003"); nil when it does not fit.
    static Ref<NSDate> dateFromDeviceText(const Ref<NSString> &text);

    // Deletes the object on its device ('del1'); one the device failed to
    // delete loses its handle, so that later calls leave it alone. 0 without
    // a handle.
    int16_t deleteObject();

    // The film rolls marked in a device folder tree given as nested
    // dictionaries ("tree" per folder): one record per marker ("roll",
    // "number", "date", and "contents", the images and movies beside and
    // above it).
    Ref<NSArray> findRolls(const Ref<NSDictionary> &folder);

private:
    uint32_t fileType();

    uint32_t mICAObject = 0;
    Ref<NSDictionary> mPropertyDictionary;
    bool mPropertyDictionaryRetrieved = false;
    std::vector<Ref<ICProperty>> mPropertyList;
};

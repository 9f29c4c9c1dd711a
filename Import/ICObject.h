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
#include "platform/Graphics/NSImage.h"
#include "support/SupportBase.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class ImageDB;

// The description of a property: its four-character type, data type, data
// size in bytes and flags.
struct ICAPropertyInfo {
    uint32_t propertyType = 0;
    uint32_t dataType = 0;
    uint32_t dataSize = 0;
    uint32_t dataFlags = 0;
};

// What a device backend reports: a device arrived ('edea') or went ('eder'),
// with the device's handle. Called on the backend's thread.
using ICANotifyRoutine = std::function<void(uint32_t eventType, uint32_t device)>;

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
    // The handle of the device list.
    std::function<int16_t(uint32_t *deviceList)> getDeviceList;
    // An empty routine unregisters.
    std::function<int16_t(uint32_t object, uint32_t eventType, ICANotifyRoutine notify)> registerEventNotification;
    std::function<int16_t(uint32_t object, uint32_t *count)> getChildCount;
    std::function<int16_t(uint32_t parent, uint32_t index, uint32_t *child)> getNthChild;
    std::function<int16_t(uint32_t object, uint32_t format, Ref<NSData> *data)> copyObjectThumbnail;
    // Writes the object's file into the folder; the new file's path in *file.
    std::function<int16_t(uint32_t object, const std::string &folder, uint32_t flags, std::string *file)>
        downloadFile;
    // Unmounts and ejects the volume a device stands for.
    std::function<int16_t(uint32_t device)> ejectDevice;
};

constexpr int16_t kICANoDeviceError = -9704;
// An asynchronous call that did not answer before its deadline.
constexpr int16_t kICATimeoutError = -9706;

// Runs a device call in the process's mode: at once, or (asynchronous mode)
// on a thread of its own, polled every 10 ms until it answers or the
// deadline passes (kICATimeoutError). The call's out-values must belong to
// the call itself (held by what it captured), so that one answering late
// writes into nothing the caller still reads. `lock` serialises the calls.
int16_t ICARunPlatformCall(std::function<int16_t()> work, std::mutex &lock);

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

class ICObject;

// What a tree walk hands its callback: the object visited and the walk's
// user value (neither held).
class ICTreeWalk : public NSObject {
    KR_DECLARE_CLASS(ICTreeWalk, NSObject)
public:
    ICTreeWalk() = default;
    void initWithObject(ICObject *object, const id &userInfo) {
        mObject = object;
        mUserInfo = userInfo.get();
    }
    ICObject *object() const { return mObject; }
    NSObject *userInfo() const { return mUserInfo; }

private:
    ICObject *mObject = nullptr;
    NSObject *mUserInfo = nullptr;
};

class ICObject : public NSObject {
    KR_DECLARE_CLASS(ICObject, NSObject)
public:
    static constexpr uint32_t kCamera = FourCC("cmra"), kImage = FourCC("imag"), kMovie = FourCC("moov"),
                              kDirectory = FourCC("dire"), kOther = FourCC("othe");
    static constexpr uint32_t kDeleteOneMessage = FourCC("del1"), kHotPlugMessage = FourCC("hotp");
    static constexpr uint32_t kEjectCapability = FourCC("ejec");
    static constexpr uint32_t kDeviceAdded = FourCC("edea"), kDeviceRemoved = FourCC("eder");
    static constexpr uint32_t kThumbnailFormat = FourCC("jpeg"), kIconProperty = FourCC("icon");
    // Tree walk filters.
    enum : uint32_t { kWalkSelfOnly = 1, kWalkImages = 2, kWalkCameras = 4, kWalkMovies = 8, kWalkMedia = 16 };
    static constexpr uint32_t kNameProperty = FourCC("ifil"), kDateProperty = FourCC("9003"),
                              kRollDataProperty = FourCC("idat");

    static Ref<ICObject> icObjectWithICAObject(uint32_t object);
    // Empty calls put the no-device ones back.
    static void setPlatformCalls(ICAPlatformCalls calls);
    static ICAPlatformCalls platformCalls();
    // A backend's calls are in place (not only the no-device ones).
    static bool platformCallsInstalled();
    // One process-wide choice: device calls answer before they return (NO),
    // or each call is made on a thread of its own and waited for, one at a
    // time per object, until it answers or its deadline passes (YES); a call
    // that missed its deadline counts as failed.
    static bool asyncCommunication();
    static void setAsyncCommunication(bool flag);
    // Seconds an asynchronous call is waited for (180 unless changed).
    static double asyncCallDeadline();
    static void setAsyncCallDeadline(double seconds);
    // The application a connected camera opens ('hotp' to the devices).
    static int16_t setHotPlugAction(const Ref<NSString> &path);
    // The picture of a device's raw thumbnail record.
    static Ref<NSImage> ICAThumbnailToNSImage(const uint8_t *record, size_t length);

    ImageDB *db() const { return mDB; }
    void setDB(ImageDB *db) { mDB = db; }
    uint32_t key() const { return mKey; }
    void setKey(uint32_t key) { mKey = key; }
    bool deviceFound() const { return mDeviceFound; }
    void setDeviceFound(bool flag) { mDeviceFound = flag; }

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

    // ---- Children (each child gets a photo record in this object's database)
    Ref<NSArray> getChildren(bool force);
    uint32_t getChildCount(bool force);
    int16_t retrieveChildren();
    int16_t retrieveChildCount();
    // An empty array, or the one installed, only marks the children as
    // retrieved; otherwise the old children's photo records go and each new
    // child gets one (name, date taken, format, the device object as its
    // camera image).
    void setChildren(const Ref<NSArray> &children, bool needPropertyDictionary);

    // ---- Thumbnail: JPEG data of a file, the icon of a camera
    Ref<NSImage> getThumbnail(bool force);
    Ref<NSData> thumbnailData(bool force);
    int16_t retrieveThumbnail();
    void clearThumbnail();

    // ---- Files
    // The file written into the folder (one of its name there is replaced);
    // nil on failure, the device's error in *error.
    Ref<NSString> downloadFile(const Ref<NSString> &folder, int16_t *error);
    // A volume is unmounted and ejected; any other device is taken as gone.
    int16_t eject();
    void notifyMounted();
    void notifyUnmounted();

    // ---- Walks and counts
    using WalkCallback = std::function<id(ICTreeWalk *walk)>;
    // Visits the objects the filter bits allow (this one, then its children
    // in order unless kWalkSelfOnly); a non-nil answer ends the walk.
    id treeWalk(uint32_t flags, const id &target, SEL selector, const id &userInfo);
    id treeWalk(uint32_t flags, const WalkCallback &callback, const id &userInfo);
    uint32_t countImages(bool force);
    void threadedCountImages(bool force);
    bool imageCountRetrieved();
    uint32_t countCameras();

    // ---- Places (filled by the place lookup)
    double latitude() const { return mLatitude; }
    double longitude() const { return mLongitude; }
    Ref<NSString> locationName() const { return mLocationName; }
    Ref<NSString> locationCity() const { return mCity; }
    Ref<NSString> locationState() const { return mState; }
    void setLocationName(const Ref<NSString> &name) { mLocationName = name; }
    void setLocationCity(const Ref<NSString> &city) { mCity = city; }
    void setLocationState(const Ref<NSString> &state) { mState = state; }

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
    bool passes(uint32_t flags);
    void _doCountImages(bool force);
    void installPhotoRecord(ICObject *child, bool force);

    uint32_t mICAObject = 0;
    ImageDB *mDB = nullptr;  // not held
    uint32_t mKey = 0;
    bool mDeviceFound = true;
    // Fills of this object's caches nest (children load counts and
    // dictionaries) and come from several threads.
    std::recursive_mutex mFillLock;
    std::mutex mLock;  // asynchronous calls, the image count
    Ref<NSDictionary> mPropertyDictionary;
    bool mPropertyDictionaryRetrieved = false;
    Ref<NSArray> mChildren;
    bool mChildrenRetrieved = false;
    uint32_t mChildCount = 0;
    bool mChildCountRetrieved = false;
    uint32_t mImageCount = 0;
    bool mImageCountRetrieved = false;
    Ref<NSData> mThumbnail;
    bool mThumbnailRetrieved = false;
    std::vector<Ref<ICProperty>> mPropertyList;
    double mLatitude = 0, mLongitude = 0;
    Ref<NSString> mLocationName, mCity, mState;
};

// Notices about devices (object: the device's ICObject).
inline constexpr NSStringConstant kICNewDeviceNotification{"ICNewDeviceNotification"};
inline constexpr NSStringConstant kICDeviceMountedNotification{"ICDeviceMountedNotification"};
inline constexpr NSStringConstant kICDeviceUnmountedNotification{"ICDeviceUnmountedNotification"};
inline constexpr NSStringConstant kICRemovedDeviceNotification{"ICRemovedDeviceNotification"};
inline constexpr NSStringConstant kICCountingImagesNotification{"ICCountingImagesNotification"};
inline constexpr NSStringConstant kICCountedImagesNotification{"ICCountedImagesNotification"};

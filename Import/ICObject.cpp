#include "Import/ICObject.h"

#include "DB/ImageDB.h"
#include "Import/ImportImage.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringConversions.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <mutex>
#include <thread>

KR_DEFINE_CLASS(ICProperty, NSObject)
KR_DEFINE_CLASS(ICObject, NSObject)
KR_DEFINE_CLASS(ICTreeWalk, NSObject)

namespace {

ICAPlatformCalls noDevice() {
    auto none = [](auto &&...) -> int16_t { return kICANoDeviceError; };
    return {none, none, none, none, none, none, none, none, none, none, none};
}

std::atomic<bool> gAsyncCommunication{false};
std::atomic<double> gAsyncDeadline{180.0};
std::atomic<bool> gCallsInstalled{false};

std::mutex gCallsLock;
ICAPlatformCalls &calls() {
    static ICAPlatformCalls installed = noDevice();
    return installed;
}

ICAPlatformCalls currentCalls() {
    std::lock_guard<std::mutex> guard(gCallsLock);
    return calls();
}

// A device folder tree is a few levels deep; a deeper one is not followed.
constexpr int kMaxFolderDepth = 32;

uint32_t fileTypeOf(const Ref<NSDictionary> &entry) {
    auto number = entry ? kr_cast<NSNumber>(entry->objectForKey("file"_ns)) : nullptr;
    return number ? number->unsignedIntValue() : 0;
}

Ref<NSString> textFor(const Ref<NSDictionary> &entry, const char *key) {
    return entry ? kr_cast<NSString>(entry->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

void addContents(const Ref<NSMutableDictionary> &roll, const Ref<NSArray> &items) {
    auto contents = kr_cast<NSMutableArray>(roll->objectForKey("contents"_ns));
    if (contents) contents->addObjectsFromArray(items);
    else roll->setObject(NSMutableArray::arrayWithArray(items), "contents"_ns);
}

Ref<NSMutableArray> findRollsIn(const Ref<NSDictionary> &folder, int depth);

// A roll marker's record, or nil for a marker without a number.
Ref<NSMutableDictionary> rollOfMarker(const Ref<NSDictionary> &entry) {
    auto handle = kr_cast<NSNumber>(entry->objectForKey("icao"_ns));
    auto number = ICObject::icObjectWithICAObject(handle ? handle->unsignedIntValue() : 0)
                      ->propertyText(ICObject::kRollDataProperty);
    if (!number || number->length() == 0) return nullptr;
    Ref<NSDate> date = ICObject::dateFromDeviceText(textFor(entry, "9003"));
    return NSMutableDictionary::dictionaryWithObjectsAndKeys(entry, "roll"_ns, number, "number"_ns,
                                                             date ? date : NSDate::date(), "date"_ns);
}

// The rolls a subfolder found take this level's images; the last of them
// joins an earlier roll of the same number.
void takeSubfolderRolls(const Ref<NSDictionary> &subfolder, const Ref<NSArray> &media,
                        const Ref<NSMutableArray> &rolls, int depth) {
    Ref<NSMutableArray> sub = findRollsIn(subfolder, depth + 1);
    if (sub->count() == 0) return;
    auto last = kr_cast<NSMutableDictionary>(sub->lastObject());
    addContents(last, media);
    auto number = textFor(last, "number");
    for (NSUInteger i = 0; i < rolls->count(); ++i) {
        auto other = kr_cast<NSMutableDictionary>(rolls->objectAtIndex(i));
        auto otherNumber = textFor(other, "number");
        if (other.get() == last.get() || !otherNumber || !number || !otherNumber->isEqualToString(number)) continue;
        addContents(other, kr_cast<NSArray>(last->objectForKey("contents"_ns)));
        sub->removeLastObject();
        break;
    }
    rolls->addObjectsFromArray(sub);
}

Ref<NSMutableArray> findRollsIn(const Ref<NSDictionary> &folder, int depth) {
    auto rolls = NSMutableArray::array(), media = NSMutableArray::array(), folders = NSMutableArray::array();
    auto tree = folder && depth < kMaxFolderDepth ? kr_cast<NSArray>(folder->objectForKey("tree"_ns)) : nullptr;
    for (NSUInteger i = 0; tree && i < tree->count(); ++i) {
        auto entry = kr_cast<NSDictionary>(tree->objectAtIndex(i));
        const uint32_t type = fileTypeOf(entry);
        auto name = textFor(entry, "ifil");
        if (type == ICObject::kOther && name && name->isEqualToString("ROLL"_ns)) {
            if (auto roll = rollOfMarker(entry)) rolls->addObject(roll);
        } else if (type == ICObject::kImage || type == ICObject::kMovie) {
            media->addObject(entry);
        } else if (type == ICObject::kDirectory) {
            folders->addObject(entry);
        }
    }
    for (NSUInteger i = 0; i < folders->count(); ++i)
        takeSubfolderRolls(kr_cast<NSDictionary>(folders->objectAtIndex(i)), media, rolls, depth);
    return rolls;
}

}  // namespace

Ref<ICProperty> ICProperty::icPropertyWithProperty(uint32_t property, const ICAPropertyInfo &info) {
    auto made = makeRef<ICProperty>();
    made->mProperty = property;
    made->mPropertyInfo = info;
    return made;
}

Ref<ICObject> ICObject::icObjectWithICAObject(uint32_t object) {
    auto made = makeRef<ICObject>();
    made->mICAObject = object;
    return made;
}

void ICObject::setPlatformCalls(ICAPlatformCalls installed) {
    gCallsInstalled = bool(installed.getDeviceList);
    const ICAPlatformCalls fallback = noDevice();
    auto keep = [](auto &mine, const auto &theirs) {
        if (!mine) mine = theirs;
    };
    keep(installed.copyObjectPropertyDictionary, fallback.copyObjectPropertyDictionary);
    keep(installed.getPropertyByType, fallback.getPropertyByType);
    keep(installed.getPropertyData, fallback.getPropertyData);
    keep(installed.objectSendMessage, fallback.objectSendMessage);
    keep(installed.getDeviceList, fallback.getDeviceList);
    keep(installed.registerEventNotification, fallback.registerEventNotification);
    keep(installed.getChildCount, fallback.getChildCount);
    keep(installed.getNthChild, fallback.getNthChild);
    keep(installed.copyObjectThumbnail, fallback.copyObjectThumbnail);
    keep(installed.downloadFile, fallback.downloadFile);
    keep(installed.ejectDevice, fallback.ejectDevice);
    std::lock_guard<std::mutex> guard(gCallsLock);
    calls() = std::move(installed);
}

ICAPlatformCalls ICObject::platformCalls() { return currentCalls(); }
bool ICObject::platformCallsInstalled() { return gCallsInstalled; }

bool ICObject::asyncCommunication() { return gAsyncCommunication; }
void ICObject::setAsyncCommunication(bool flag) { gAsyncCommunication = flag; }
double ICObject::asyncCallDeadline() { return gAsyncDeadline; }
void ICObject::setAsyncCallDeadline(double seconds) { gAsyncDeadline = seconds; }

int16_t ICARunPlatformCall(std::function<int16_t()> work, std::mutex &lock) {
    if (!gAsyncCommunication) return work();
    struct State {
        std::atomic<bool> done{false};
        std::atomic<int16_t> error{0};
    };
    std::lock_guard<std::mutex> guard(lock);
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        state->error = work();
        state->done = true;
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(gAsyncDeadline.load());
    while (!state->done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return state->done ? state->error.load() : kICATimeoutError;
}

int16_t ICObject::setHotPlugAction(const Ref<NSString> &path) {
    static std::mutex messages;
    const std::string bytes = path ? path->UTF8String() : std::string();
    return ICARunPlatformCall(
        [calls = currentCalls(), bytes] {
            return calls.objectSendMessage(kCamera, kHotPlugMessage, 0, bytes.data(), uint32_t(bytes.size()), kCamera);
        },
        messages);
}

Ref<NSImage> ICObject::ICAThumbnailToNSImage(const uint8_t *record, size_t length) {
    return ::ICAThumbnailToNSImage(record, length);
}

Ref<NSString> ICObject::description() const { return NSString::stringWithFormat("ICA 0x%8x"_ns, mICAObject); }

bool ICObject::isEqual(const id &other) const {
    auto object = kr_cast<ICObject>(other);
    return object && object->mICAObject == mICAObject;
}

uint32_t ICObject::fileType() { return fileTypeOf(getPropertyDictionary(false)); }

bool ICObject::isLocked() {
    auto dictionary = getPropertyDictionary(false);
    auto lock = dictionary ? kr_cast<NSNumber>(dictionary->objectForKey("lock"_ns)) : nullptr;
    return lock && lock->boolValue();
}

Ref<NSDictionary> ICObject::getPropertyDictionary(bool force) {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    if (force || !mPropertyDictionaryRetrieved) retrievePropertyDictionary();
    return mPropertyDictionary;
}

void ICObject::setPropertyDictionary(const Ref<NSDictionary> &dictionary) {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    mPropertyDictionary = dictionary;
    mPropertyDictionaryRetrieved = true;
}

int16_t ICObject::retrievePropertyDictionary() {
    if (!mICAObject) return 0;
    auto dictionary = std::make_shared<Ref<NSDictionary>>();
    const int16_t error = ICARunPlatformCall(
        [calls = currentCalls(), object = mICAObject, dictionary] {
            return calls.copyObjectPropertyDictionary(object, dictionary.get());
        },
        mLock);
    setPropertyDictionary(error == 0 ? *dictionary : nullptr);
    return error;
}

Ref<NSString> ICObject::getName(bool force) {
    auto dictionary = getPropertyDictionary(force);
    Ref<NSString> name = textFor(dictionary, "volume");
    if (!name) name = textFor(dictionary, "ifil");
    Ref<NSString> unescaped = name ? unescapedUnicodeString(name) : nullptr;
    return unescaped ? unescaped : name;
}

Ref<ICProperty> ICObject::getPropertyByType(uint32_t type, bool forceUpdate) {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    auto ofType = [type](const Ref<ICProperty> &p) { return p->propertyInfo()->propertyType == type; };
    if (forceUpdate) {
        mPropertyList.erase(std::remove_if(mPropertyList.begin(), mPropertyList.end(), ofType), mPropertyList.end());
    } else if (auto cached = std::find_if(mPropertyList.begin(), mPropertyList.end(), ofType);
               cached != mPropertyList.end()) {
        return *cached;
    }
    Ref<ICProperty> fresh = retrievePropertyByType(type);
    if (fresh) mPropertyList.push_back(fresh);
    return fresh;
}

Ref<ICProperty> ICObject::retrievePropertyByType(uint32_t type) {
    if (!mICAObject) return nullptr;
    auto found = std::make_shared<std::pair<uint32_t, ICAPropertyInfo>>();
    if (ICARunPlatformCall(
            [calls = currentCalls(), object = mICAObject, type, found] {
                return calls.getPropertyByType(object, type, &found->first, &found->second);
            },
            mLock) != 0)
        return nullptr;
    found->second.propertyType = type;
    return ICProperty::icPropertyWithProperty(found->first, found->second);
}

Ref<NSData> ICObject::retrievePropertyData(ICProperty *property, uint32_t startByte, int64_t maxSize) {
    if (!property) return nullptr;
    const int64_t size = maxSize == -1 ? int64_t(property->propertyInfo()->dataSize) : maxSize;
    if (size < 1 || size > int64_t(UINT32_MAX)) return nullptr;
    auto buffer = std::make_shared<std::vector<uint8_t>>(size_t(size), 0);
    if (ICARunPlatformCall(
            [calls = currentCalls(), handle = property->property(), startByte, buffer] {
                uint32_t actual = 0;
                return calls.getPropertyData(handle, startByte, uint32_t(buffer->size()), buffer->data(), &actual);
            },
            mLock) != 0)
        return nullptr;
    return NSData::dataWithVector(std::move(*buffer));
}

uint32_t ICObject::retrievePropertyDataSize(ICProperty *property) {
    if (!property) return 0;
    auto size = std::make_shared<uint32_t>(0);
    if (ICARunPlatformCall(
            [calls = currentCalls(), handle = property->property(), size] {
                return calls.getPropertyData(handle, 0, 0xFFFFFFFF, nullptr, size.get());
            },
            mLock) != 0)
        return 0;
    return *size;
}

Ref<NSString> ICObject::propertyText(uint32_t type) {
    return textOfPropertyData(retrievePropertyData(getPropertyByType(type, false).get()));
}

Ref<NSString> ICObject::textOfPropertyData(const Ref<NSData> &data) {
    if (!data) return nullptr;
    const char *bytes = reinterpret_cast<const char *>(data->bytes());
    const size_t length = bytes ? strnlen(bytes, data->length()) : 0;
    const std::string text(bytes ? bytes : "", length);
    Ref<NSString> utf8 = NSString::stringWithUTF8String(std::string_view(text));
    return utf8 ? utf8 : NSString::stringWithCString(text.c_str(), NSISOLatin1StringEncoding);
}

Ref<NSDate> ICObject::dateFromDeviceText(const Ref<NSString> &text) {
    if (!text || text->length() == 0) return nullptr;
    return NSCalendarDate::dateWithString(text, "%Y:%m:%d %H:%M:%S"_ns);
}

int16_t ICObject::deleteObject() {
    if (!mICAObject) return 0;
    const int16_t error = ICARunPlatformCall(
        [calls = currentCalls(), object = mICAObject] {
            return calls.objectSendMessage(object, kDeleteOneMessage, 0, nullptr, 0, 0);
        },
        mLock);
    if (error != 0) mICAObject = 0;
    return error;
}

Ref<NSArray> ICObject::findRolls(const Ref<NSDictionary> &folder) { return findRollsIn(folder, 0); }

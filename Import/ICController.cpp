#include "Import/ICController.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <mutex>
#include <thread>

KR_DEFINE_CLASS(ICController, NSObject)

// The controller as the device notices see it: cleared when it goes, read
// on the main thread only.
struct ICController::Liveness {
    ICController *controller = nullptr;
};

namespace {

Ref<NSString> prefKey(const char *key) {
    return StringUtil::stringFromTable("ImageCapture"_ns, NSString::stringWithUTF8String(key));
}

std::mutex gPathsLock;
Ref<NSString> &applicationPath() {
    static Ref<NSString> path;
    return path;
}
Ref<NSString> &systemApplicationPath() {
    static Ref<NSString> path;
    return path;
}

bool samePath(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

}  // namespace

ICController::~ICController() {
    if (mCheckThread.joinable()) {
        if (mCheckThread.get_id() == std::this_thread::get_id()) mCheckThread.detach();
        else mCheckThread.join();
    }
    icUnregister();
}

void ICController::initWithDocument(DBDocument *) {
    ICObject::setAsyncCommunication(false);
    mRootObject = nullptr;
    mGetDeviceError = 0;
    mLiveness = std::make_shared<Liveness>();
    mLiveness->controller = this;
    icRegister();
}

Ref<ICObject> ICController::rootObject() {
    findRootObject();
    return mRootObject;
}

int16_t ICController::findRootObject() {
    if (mGetDeviceError != 0 || mRootObject) return mGetDeviceError;
    uint32_t list = 0;
    mGetDeviceError = ICObject::platformCalls().getDeviceList(&list);
    if (mGetDeviceError == 0) mRootObject = ICObject::icObjectWithICAObject(list);
    return mGetDeviceError;
}

void ICController::startupDeviceCheck() {
    if (mCheckThread.joinable()) return;
    mCheckThread = std::thread([this] { _callCameraTreeWalk(); });
}

void ICController::_callCameraTreeWalk() {
    Ref<ICObject> root = rootObject();
    if (!root) return;
    root->getChildren(true);
    auto cameras = NSMutableArray::array();
    root->treeWalk(
        ICObject::kWalkCameras,
        [&cameras](ICTreeWalk *walk) -> id {
            cameras->addObject(Ref<ICObject>(walk->object()));
            return nullptr;
        },
        nullptr);
    for (NSUInteger i = 0; i < cameras->count(); ++i) _deviceAdded(kr_cast<ICObject>(cameras->objectAtIndex(i)));
}

void ICController::_deviceAdded(const Ref<ICObject> &device) {
    if (!device || !device->isCamera()) return;
    Ref<ICObject> root = rootObject();
    if (ImageDB *db = root ? root->db() : nullptr) {
        db->beginWriteTransaction();
        device->setDB(db);
        device->setKey(db->nextKeyAndIncrement());
        db->endTransaction();
    }
    device->notifyMounted();
}

void ICController::_deviceRemoved(const Ref<ICObject> &device) {
    if (device) device->notifyUnmounted();
}

int16_t ICController::icRegister() {
    Ref<ICObject> root = rootObject();
    if (!root || mRegistered) return root ? 0 : mGetDeviceError;
    std::weak_ptr<Liveness> alive = mLiveness;
    // Each notice is handed to the main thread, where the controller is
    // looked up again.
    ICANotifyRoutine notify = [alive](uint32_t eventType, uint32_t handle) {
        KRPerformOnMainThread(
            [alive, eventType, handle] {
                std::shared_ptr<Liveness> live = alive.lock();
                if (!live || !live->controller) return;
                Ref<ICObject> device = ICObject::icObjectWithICAObject(handle);
                if (eventType == ICObject::kDeviceAdded) live->controller->_deviceAdded(device);
                else if (eventType == ICObject::kDeviceRemoved) live->controller->_deviceRemoved(device);
            },
            false);
    };
    int16_t error = _registerEventNotification(root.get(), ICObject::kDeviceAdded, notify);
    if (error == 0) error = _registerEventNotification(root.get(), ICObject::kDeviceRemoved, notify);
    mRegistered = error == 0;
    return error;
}

int16_t ICController::icUnregister() {
    if (mLiveness) mLiveness->controller = nullptr;
    if (!mRegistered || !mRootObject) return 0;
    mRegistered = false;
    int16_t error = _unregisterEventNotification(mRootObject.get(), ICObject::kDeviceAdded);
    const int16_t second = _unregisterEventNotification(mRootObject.get(), ICObject::kDeviceRemoved);
    return error != 0 ? error : second;
}

int16_t ICController::_registerEventNotification(ICObject *object, uint32_t eventType, ICANotifyRoutine notify) {
    return ICObject::platformCalls().registerEventNotification(object->icaObject(), eventType, std::move(notify));
}

int16_t ICController::_unregisterEventNotification(ICObject *object, uint32_t eventType) {
    return ICObject::platformCalls().registerEventNotification(object->icaObject(), eventType, {});
}

// ---- The hot-plug preference

void ICController::setKnownApplicationPaths(const Ref<NSString> &application, const Ref<NSString> &systemApplication) {
    std::lock_guard<std::mutex> guard(gPathsLock);
    applicationPath() = application;
    systemApplicationPath() = systemApplication;
}

void ICController::setHotPlugAction(const Ref<NSString> &path) {
    Ref<NSString> domain = prefKey("ImageCapturePrefs");
    CFPreferencesSetValue(prefKey("HotPlugActionPath"), path, domain, kCFPreferencesCurrentUser,
                          kCFPreferencesCurrentHost);
    Ref<NSMutableArray> offered = hotPlugActionPossibilities();
    bool known;
    {
        std::lock_guard<std::mutex> guard(gPathsLock);
        known = samePath(path, applicationPath()) || samePath(path, systemApplicationPath());
    }
    if (path && path->length() > 0 && !offered->containsObject(path) && !known) {
        offered->addObject(path);
        CFPreferencesSetValue(prefKey("HotPlugActionArray"), offered, domain, kCFPreferencesCurrentUser,
                              kCFPreferencesCurrentHost);
    }
    CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost);
}

Ref<NSString> ICController::hotPlugAction() {
    return kr_cast<NSString>(CFPreferencesCopyValue(prefKey("HotPlugActionPath"), prefKey("ImageCapturePrefs"),
                                                    kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
}

Ref<NSMutableArray> ICController::hotPlugActionPossibilities() {
    auto stored = kr_cast<NSArray>(CFPreferencesCopyValue(prefKey("HotPlugActionArray"), prefKey("ImageCapturePrefs"),
                                                          kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
    return stored ? NSMutableArray::arrayWithArray(stored) : NSMutableArray::array();
}

Ref<NSArray> ICController::deviceCapabilities(ICObject *device) {
    Ref<NSDictionary> dictionary = device ? device->getPropertyDictionary(false) : nullptr;
    return dictionary ? kr_cast<NSArray>(dictionary->objectForKey("capa"_ns)) : nullptr;
}

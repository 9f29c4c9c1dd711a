// The picture devices of one library document: the device list, the notices
// of devices arriving and going, the check for devices present at start,
// and the user's choice of what opens when a camera is connected.
#pragma once
#include "Import/ICObject.h"

#include <memory>
#include <thread>

class DBDocument;

class ICController : public NSObject {
    KR_DECLARE_CLASS(ICController, NSObject)
public:
    ICController() = default;
    ~ICController() override;
    // Device calls answer before they return; the device events are
    // registered. The document is not kept.
    void initWithDocument(DBDocument *document);

    // The device list, fetched once; nil for good once the fetch failed.
    Ref<ICObject> rootObject();
    int16_t findRootObject();
    // The cameras present now are announced from a thread of their own; the
    // controller waits for it when it goes.
    void startupDeviceCheck();
    void _callCameraTreeWalk();
    // A camera gets the device list's database and a key, then is announced
    // ("ICNewDeviceNotification", "ICDeviceMountedNotification").
    void _deviceAdded(const Ref<ICObject> &device);
    void _deviceRemoved(const Ref<ICObject> &device);
    int16_t icRegister();
    int16_t icUnregister();

    // ---- What opens when a camera is connected (the user's preference)
    static void setHotPlugAction(const Ref<NSString> &path);
    static Ref<NSString> hotPlugAction();
    // The applications offered.
    static Ref<NSMutableArray> hotPlugActionPossibilities();
    // The device's "capa" codes, or nil.
    static Ref<NSArray> deviceCapabilities(ICObject *device);
    // Where this application lies and where the system's own picture
    // application does; neither is added to the offered list.
    static void setKnownApplicationPaths(const Ref<NSString> &application, const Ref<NSString> &systemApplication);

private:
    struct Liveness;
    int16_t _registerEventNotification(ICObject *object, uint32_t eventType, ICANotifyRoutine notify);
    int16_t _unregisterEventNotification(ICObject *object, uint32_t eventType);

    Ref<ICObject> mRootObject;
    int16_t mGetDeviceError = 0;
    bool mRegistered = false;
    std::shared_ptr<Liveness> mLiveness;  // notices that arrive after the controller went are dropped
    std::thread mCheckThread;
};

// The instant-messaging service's audio-video manager: what a video chat
// asks the library to share and how a show's picture and sound reach it.
// This system's platform has no such manager, so nothing is installed by
// default; a platform that has one installs it with setSharedAVManager.
#pragma once

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

// The manager's states, as the service numbers them.
enum IMAVManagerState : int {
    IMAVInactive = 0,
    IMAVRequested = 1,
    IMAVShuttingDown = 2,
    IMAVStarting = 3,
    IMAVPending = 4,
    IMAVRunning = 5,
};

inline constexpr NSStringConstant IMAVManagerStateChangedNotification{"IMAVManagerStateChangedNotification"};

// An audio context on one of the chat's audio devices.
class QTAudioContext {
public:
    virtual ~QTAudioContext() = default;
};

// A song's movie whose sound can be sent to an audio context.
class QTMovie {
public:
    virtual ~QTMovie() = default;
    virtual void setMovieAudioContext(QTAudioContext *context) = 0;
};

// What renders the shared picture into the manager's OpenGL buffers.
class IMVideoDataSource {
public:
    virtual ~IMVideoDataSource() = default;
    virtual void getOpenGLBufferContext(void **context, void **pixelFormat) = 0;
    virtual bool renderIntoOpenGLBuffer(void *buffer, int *screen, const void *timeStamp) = 0;
};

class IMAVManager {
public:
    virtual ~IMAVManager() = default;
    // Null when the platform has no manager.
    static IMAVManager *sharedAVManager();
    static void setSharedAVManager(IMAVManager *manager);

    virtual int state() = 0;
    // The album or event the chat asks for (a number), or nil.
    virtual id _KestroAlbumIDToShare() = 0;
    virtual void setNumberOfAudioChannels(unsigned count) = 0;
    virtual void setVideoOptimizationOptions(unsigned options) = 0;
    // Not owned; null clears it.
    virtual void setVideoDataSource(IMVideoDataSource *source) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual Ref<NSString> audioDeviceUID() = 0;
    // A new audio context on the device, or null when it cannot be made.
    virtual QTAudioContext *QTAudioContextCreateForAudioDevice(const Ref<NSString> &deviceUID) = 0;
    virtual void QTAudioContextRelease(QTAudioContext *context) = 0;
};

// The notification center of the instant-messaging service.
NSNotificationCenter *IMServiceNotificationCenter();

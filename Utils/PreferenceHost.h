// What the preferences window asks of the application above it: the
// last-window guard, the organising albums, the sharing client and server,
// the sharable albums and the keychain. The application installs its host at
// start-up; without one every call does nothing and answers false or empty.
#pragma once

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Security/Keychain.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NSError;
class NSURL;

// The online service's utilities that the web-publishing plug-in offers.
class PreferenceOnlineServiceUtils {
public:
    virtual ~PreferenceOnlineServiceUtils() = default;
    // Whether the account can be reached; false with the reason in *error.
    virtual bool canTalkToNimbo(Ref<NSError> *error) = 0;
    // The address photos are uploaded to.
    virtual Ref<NSURL> galleryUploadURL() = 0;
    // The publishing kit's text for an error met at the address.
    virtual Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url) = 0;
};

struct SharableAlbum {
    uint32_t key = 0;
    std::string name;
};

class NSWindow;

class PreferenceHost {
public:
    virtual ~PreferenceHost() = default;

    virtual void ignoreOneLastWindowClosed(int /*delta*/) {}
    virtual void resetOrganizeAlbums() {}
    virtual void enableDPAPClient() {}
    virtual void disableDPAPClient() {}
    virtual void restartSharingServerIfRunning() {}
    virtual void toggleSharingServer() {}
    virtual bool isDPAPBlockedBySharingFirewall() { return false; }
    virtual void runFirewallAlert() {}
    virtual bool sharingHasConnectedClients() { return false; }
    // Asks whether to stop sharing with clients connected; `done` gets 0 to
    // stop, anything else to keep sharing.
    virtual void runServiceShutdownAlert(std::function<void(int)> done) { done(1); }
    virtual void beep() {}
    // Subscriptions and publishing.
    virtual Ref<NSDate> nextSubscriptionPollDate() { return nullptr; }
    virtual void updateAllSubscriptions() {}
    virtual bool networkIsDisconnected() { return false; }  // false also without diagnostics
    // Camera hot-plug action: the application opened when a camera connects.
    virtual std::string hotPlugAction() { return {}; }
    virtual void setHotPlugAction(const std::string & /*path*/) {}
    virtual std::vector<std::string> hotPlugActionPossibilities() { return {}; }
    // The online service's utilities; nil while the publishing plug-in of
    // the service is not installed (the account then shows no error).
    virtual PreferenceOnlineServiceUtils *nimboUtils() { return nullptr; }
    // Clears the library document's undo history and marks it unchanged.
    virtual void clearLibraryUndoHistory() {}
    // The library's sharable albums, in album-list order.
    virtual std::vector<SharableAlbum> sharableAlbums() { return {}; }
    // The keychain of the sharing password; nil: no password can be kept.
    virtual GenericPasswordKeychain *keychain() { return nullptr; }
    // Takes a visible window to a new frame (a pane switch); without a host
    // the window takes it at once, redrawn.
    virtual void animateWindowFrame(NSWindow *window, NSRect frame);

    // The installed host (not owned), or a neutral one.
    static void install(PreferenceHost *host);
    static PreferenceHost &current();
};

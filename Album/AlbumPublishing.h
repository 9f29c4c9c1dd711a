// Web publishing as the albums see it: the publisher plug-ins of the web
// services (their settings sheets, the albums they publish, the feeds they
// remove), the network's state, and where a new published album goes in the
// tree. The program installs the services with AlbumSetPublishServices;
// unset (headless, tests) no service has a plug-in, the network offers no
// diagnostics, a feed cannot be removed (the removal reports an error) and a
// published album is not placed.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <functional>

class Album;
class ImageDB;
class NSWindow;
class PublishedAlbum;

// The publisher plug-in of one web service.
class AlbumPublishPlugin {
public:
    virtual ~AlbumPublishPlugin() = default;
    virtual Ref<NSString> serviceKey() const = 0;
    // The title of the service's section in the source list.
    virtual Ref<NSString> sectionLabel() const = 0;
    // Runs the settings sheet on the window with the settings; when it ends
    // the delegate's _publishServiceSettingsDidEnd is called with the sheet,
    // the return code (1: publish) and this plug-in. `embedded` is handed through.
    virtual void beginSettingsInWindow(NSWindow *window, const Ref<NSDictionary> &settings, Album *modalDelegate,
                                       const id &embedded, bool forceLogin) = 0;
    // The settings the sheet ended with.
    virtual Ref<NSDictionary> settings() const = 0;
    virtual Ref<NSError> error() const = 0;
    virtual void setError(const Ref<NSError> &error) = 0;
    // The most photos an album of the service holds (0: no limit).
    virtual uint32_t maxPhotos() const { return 0; }
    // Starts publishing the album.
    virtual void publish(PublishedAlbum &album) = 0;
    // Removes the feed named `name` at the service location; runs on a
    // background thread; nil when it was removed.
    virtual Ref<NSError> removeFeed(const Ref<NSString> &name, const Ref<NSString> &location) = 0;
};

class AlbumPublishServices {
public:
    virtual ~AlbumPublishServices() = default;
    // The plug-in of the service, or null.
    virtual AlbumPublishPlugin *pluginForServiceKey(const Ref<NSString> &key) { return nullptr; }
    // Every plug-in present, in the order they were loaded.
    virtual std::vector<AlbumPublishPlugin *> allPlugins() { return {}; }
    // The folder of photo feeds on the online service (nil: none).
    virtual Ref<NSString> lumiflowPath() { return nullptr; }
    // Opens the online-service account settings.
    virtual void openNimboPrefPane() {}
    // Whether the network's diagnostics can be offered; whether the network
    // is down; runs the diagnostics.
    virtual bool canDoNetDiagnostics() { return false; }
    virtual bool isNetworkDisconnected() { return false; }
    virtual void showNetDiagnostics() {}
    // The user text of a network or service error (nil: none).
    virtual Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSString> &url) {
        return nullptr;
    }
    // Removes the feed in the background through the plug-in, then calls
    // didEnd on the main thread with nil or the error.
    virtual void forceUnpublishAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &location,
                                          std::function<void(const Ref<NSError> &)> didEnd,
                                          AlbumPublishPlugin *service);
    // Places a new published album into the tree (selected when asked);
    // answers whether it was placed.
    virtual bool addPublishedAlbum(PublishedAlbum &album, ImageDB *db, bool select) { return false; }
    // The display name of the album a published album was placed under,
    // when that is its service's collection (nothing for other albums).
    virtual void setCollectionDisplayName(Album &parent, const Ref<NSString> &name) {}
};

void AlbumSetPublishServices(AlbumPublishServices *services);
// The installed services, or neutral ones.
AlbumPublishServices &AlbumPublishing();

// The error domain and code of a feed that could not be removed without a service.
inline constexpr NSStringConstant AlbumPublishErrorDomain{"AlbumPublishErrorDomain"};
inline constexpr NSInteger AlbumPublishNoServiceError = 1;

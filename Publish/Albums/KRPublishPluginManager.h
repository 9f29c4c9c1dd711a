// KRPublishPluginManager: the program's publisher plug-in manager. It names
// the program to plug-ins, offers the three photo sizes, searches the
// program's plug-in folders, answers the protection user-name questions from
// the library's published albums, offers the network diagnostics, and keeps
// the library in step with the maker's web gallery: each poll of the
// subscriptions lists the gallery's albums, adds albums published from
// elsewhere, checks the contents of each, and tells the user about albums
// that have gone from the gallery, one sheet at a time.
//
// Plug-in folders: $XDG_DATA_HOME/Kestro/Plugins (~/.local/share when unset),
// each $XDG_DATA_DIRS/Kestro/Plugins (/usr/local/share:/usr/share when
// unset; relative entries are ignored), then the built-in plug-ins.
//
// Gallery lists are outside input: a dictionary without a location, UID and
// name (as strings) is skipped; names and UIDs are only stored and compared.
#pragma once

#include "Publish/KRHPluginManager.h"

#include "platform/AppKit/NSApplication.h"

#include <vector>

class Album;
class DBDocument;
class ImageDB;
class NSNotification;
class NSWindow;
class OptionAlert;
class PublishedAlbum;

// Keys of the photo size dictionaries of supportedPhotoSizes.
inline constexpr NSStringConstant KRHPublishPhotoSizeKey{"KRHPublishPhotoSizeKey"};
inline constexpr NSStringConstant KRHPublishPhotoSizeTitleKey{"KRHPublishPhotoSizeTitleKey"};
inline constexpr NSStringConstant KRHPublishPhotoSizeShortTitleKey{"KRHPublishPhotoSizeShortTitleKey"};

class KRPublishPluginManager : public KRHPluginManager, public KRModalDelegate {
    KR_DECLARE_CLASS(KRPublishPluginManager, KRHPluginManager)
public:
    KRPublishPluginManager() = default;
    ~KRPublishPluginManager() override;  // removes the subscriptions and the observer

    // Registers this class as the plug-in manager class and readies the main
    // thread's message delivery; runs once. touch() makes it run.
    static void initialize();
    static void touch();
    // The library action recorded for photos that came from the service (0: none).
    static NSInteger recordedActionForServiceKey(const Ref<NSString> &key);

    void init() override;
    void initUserAgents() override;
    Ref<NSArray> directoriesToScan() override;
    Ref<NSString> applicationID() override { return "Kestro"_ns; }
    Ref<NSArray> supportedPhotoSizes() override;
    bool uidsAreCaseInsensitive() override { return true; }

    // The published albums of the open library for the service account.
    Ref<NSArray> albumsForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username);
    void updateProtectionUsername(const Ref<NSString> &newName, const Ref<NSString> &oldName,
                                  const Ref<NSString> &serviceKey, const Ref<NSString> &serviceUsername) override;
    Ref<NSArray> albumNamesForProtectionUsername(const Ref<NSString> &name, const Ref<NSString> &serviceKey,
                                                 const Ref<NSString> &serviceUsername) override;
    void tickleInsertionPoint(const id &window) override;
    bool canDoNetDiagnostics() override;  // the net diagnostics of the publishing kit
    bool isNetworkDisconnected() override;
    void showNetDiagnostics() override;

    // ---- The poll of the gallery
    void checkNetAlbums(NSNotification *notification);
    void listAlbumsMessageHandler(const Ref<DVMessage> &message);
    void _setNetAlbumList(const Ref<NSArray> &list, DBDocument *document, const id &plugin,
                          const Ref<DVMessage> &replyToMessage);
    void listAlbumContentsMessageHandler(const Ref<DVMessage> &message);
    void _setNetAlbumContents(const Ref<NSArray> &contents, PublishedAlbum *album, const id &plugin);
    // The albums still waiting for their contents (nil: none).
    Ref<NSArray> inProgressContentListings() const { return _inProgressContentListings; }

    // ---- Albums gone from the gallery
    struct RemovedAlbumTexts {
        Ref<NSString> title, message, ok, cancel;  // cancel nil: no cancel button
    };
    // The service's labels (all three, or none when the service has no plug-in).
    struct ServiceLabels {
        Ref<NSString> albumLabel, serviceName, shortServiceName;
        bool complete() const { return albumLabel && serviceName && shortServiceName; }
    };
    static RemovedAlbumTexts removedAlbumTexts(const Ref<NSString> &albumName, bool unsaved,
                                               const ServiceLabels &labels);
    ServiceLabels labelsForServiceKey(const Ref<NSString> &key) const;
    virtual void _notifyRemovedAlbums(const Ref<NSArray> &albums);
    void _albumRemovedSheetEnded(OptionAlert *alert, NSInteger returnCode);
    void modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;

    // ---- Gallery errors
    // The second button of the error alert (nil: none).
    static Ref<NSString> netAlbumErrorButton(NSInteger code, bool offline);
    void _showNetAlbumError(const Ref<NSError> &error);
    // The error shown for a failed listing: the original's domain and code,
    // the connection text, the original's description as failure reason.
    static Ref<NSError> listingError(const Ref<NSError> &error);

protected:
    // The program around the manager (tests replace them). The library
    // document is the publishing host's (without one, the albums' host's);
    // the source list is that of the window the host names for a document.
    virtual DBDocument *archiveDocument();
    virtual NSWindow *documentWindow(DBDocument *document);
    virtual void rebuildSourceList(DBDocument *document);
    virtual void removeFromSourceList(DBDocument *document, PublishedAlbum *album);
    virtual NSInteger runErrorAlert(const Ref<NSString> &title, const Ref<NSString> &message,
                                    const Ref<NSString> &second);
    virtual void openNimboPrefPane();

private:
    PublishedAlbum *addGalleryAlbum(const Ref<NSDictionary> &entry, ImageDB *db);
    void startContentsListing(PublishedAlbum *album, const Ref<NSString> &location, const id &plugin,
                              const Ref<DVMessage> &replyToMessage);
    static Ref<NSString> pluginServiceKey(const id &plugin);

    Ref<NSMutableArray> _inProgressContentListings;
    id mTimerObserver;
    bool mSubscribed = false;
};

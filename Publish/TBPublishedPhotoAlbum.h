// The two web album facades: TBPublishedPhotoAlbum for an album of the
// library published to a service (it copies the album's properties into its
// photo database, works out the strip of photos that previews the album on
// the web page, records local changes per photo and queues publish, sync and
// unpublish operations), TBSubscribedPhotoAlbum for an album fed from a
// subscription address (it makes a plug-in set up for the address and
// queues subscribe operations).
#pragma once

#include "Publish/TBPhotoAlbum.h"

#include <vector>

class TBPublishedPhotoAlbum : public TBPhotoAlbum {
    KR_DECLARE_CLASS(TBPublishedPhotoAlbum, TBPhotoAlbum)
public:
    TBPublishedPhotoAlbum() = default;
    explicit TBPublishedPhotoAlbum(const Ref<NSString> &service) : TBPhotoAlbum(service) {}

    bool needsUpdate() const override { return rawNeedsUpdate(); }
    Ref<NSError> updateNow() override { return publishOrSync(false); }
    Ref<NSError> publishNow() override { return publishOrSync(true); }
    Ref<NSError> publishOrSync(bool publish) override;
    Ref<NSError> unpublishNow();
    Ref<NSString> serviceUsername() const;
    void setRemoteDirectory(const Ref<NSString> &directoryName) override;

    void markAlbumAsModified();
    // A link state of the diff bag (4 content, 5 properties, 7 full image).
    void markPhotoWithUID(const Ref<NSString> &uid, NSInteger state);
    void markPhotoWithUIDasModified(const Ref<NSString> &uid, bool propertiesOnly);
    void deletePhotoWithUID(const Ref<NSString> &uid);
    void newPhotoWithUID(const Ref<NSString> &uid);
    void _updatePhotosOrder();

    // The strip of visible photos that previews the album: `frames` entries
    // (each photo once when fewer, a single photo twice), split at the key
    // photo (1-based position; 1 or beyond the list: no split).
    static std::vector<NSUInteger> spriteIndexes(NSUInteger visibleCount, NSInteger frames, NSUInteger keyPosition);
    static void _calculateSpritePositions(std::vector<NSUInteger> &indexes, NSUInteger start, NSUInteger photoCount,
                                          NSInteger frameCount);

protected:
    Ref<NSString> _updateStatusOperationType() const override { return "TBPhotoAlbumUpdateStatusPublishOperation"_ns; }
    void _resetContentOfInternalPhotoDB() override;

private:
    Ref<NSError> refuse(NSInteger code, const char *log);
    void copyAlbumProperties();
    Ref<NSString> spriteStrip();
    void _postAlbumChangedNotification() { _updatePhotosOrder(); }
};

class TBSubscribedPhotoAlbum : public TBPhotoAlbum {
    KR_DECLARE_CLASS(TBSubscribedPhotoAlbum, TBPhotoAlbum)
public:
    TBSubscribedPhotoAlbum() = default;
    explicit TBSubscribedPhotoAlbum(const Ref<NSString> &service) : TBPhotoAlbum(service) {}

    bool needsUpdate() const override { return true; }
    Ref<NSError> updateNow() override;
    void updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly);
    void setSubscribeToPreviewsOnly(bool previewOnly);
    bool subscribeToPreviewsOnly() override { return mPreviewOnly; }
    id _ensurePluginWithUsername(const Ref<NSString> &username, const Ref<NSString> &password) override;
    id _pluginForService(const Ref<NSString> &service, const Ref<NSString> &username,
                         const Ref<NSString> &password) override;
    void _notifySubscriptionError(const Ref<NSDictionary> &properties);

protected:
    Ref<NSString> _updateStatusOperationType() const override {
        return "TBPhotoAlbumUpdateStatusSubscribeOperation"_ns;
    }

private:
    bool mPreviewOnly = false;
};

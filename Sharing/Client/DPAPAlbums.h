#pragma once
// Shared libraries of other computers as albums of the source list's group
// of shared libraries: one album per remote library, under it one per remote
// album, and a group album holding the libraries when more than one is shown.
// What the albums ask of the application goes through DPAPAlbumHost.

#include "Album/Album.h"
#include "Sharing/Client/DMAPClientService.h"

#include <cstdint>
#include <memory>
#include <vector>

class DBDocument;
class DPAPContainer;
class KRPhotoList;
class DPAPClientDatabase;
class DPAPDatabaseAlbum;

// The application's side of the shared-library albums (the application controller).
class DPAPAlbumHost {
public:
    virtual ~DPAPAlbumHost() = default;
    // The photo browser's loading text (nil clears it).
    virtual void setLoadingString(const Ref<NSString>& text) = 0;
    // Selects the open library's own album.
    virtual void selectArchiveAlbum() = 0;
    // The album the open library shows now (nil for none).
    virtual Album* currentAlbum() = 0;
    // Unloads the album's library and puts a fresh album in its place.
    virtual void unloadDPAPDatabaseAlbum(DPAPDatabaseAlbum* album) = 0;
    // The photos' images of the meta field will be needed (a batch of background requests).
    virtual void willRequireDataForDPAPPhotos(KRPhotoList* photos, const std::string& metaField) = 0;

    static DPAPAlbumHost* shared();
    static void setShared(DPAPAlbumHost* host);
};

class DPAPAlbum : public Album {
    KR_DECLARE_CLASS(DPAPAlbum, Album)
public:
    DPAPAlbum();
    // The settings every shared-library album and the group album share.
    static void configureDPAPAlbum(Album* album);

    // Abstract: raise "ImplementationHoleException".
    virtual std::shared_ptr<DMAPClientService> dpapService() const;
    virtual std::shared_ptr<DPAPContainer> _dpapContainer();

    void albumWillBeSelected() override;
    virtual void _initialSelection();
    void albumDeselected() override;
    // The album's keys become the DMAP ids of its container's items.
    void _loadKeys();

    int32_t visibleCount(int32_t mode = 0) override;
    // A copy of the album's photo list (the caller deletes it).
    KRPhotoList* visiblePhotos() override;
    bool isPersistent() const override { return false; }
    uint32_t zentascriptUpperKey() const { return mZentascriptUpperKey; }
    // The upper key in the high 32 bits, the album's key in the low ones.
    uint64_t uniqueID() const { return uint64_t(mZentascriptUpperKey) << 32 | key(); }
    uint32_t aeAlbumType() const override { return FourCC("aluk"); }
    bool isInitialSelection() const { return mIsInitialSelection; }

protected:
    void setIcons(const char* small, const char* large);

    bool mIsInitialSelection = true;
    uint32_t mZentascriptUpperKey;
};

// The group album over two or more shared libraries.
class DPAPBrowserAlbum : public Album {
    KR_DECLARE_CLASS(DPAPBrowserAlbum, Album)
public:
    DPAPBrowserAlbum();
    bool isSelectable() const override { return false; }
    bool isPersistent() const override { return false; }
    uint32_t aeAlbumType() const override { return FourCC("aluk"); }
};

// One remote album of a shared library.
class DPAPContainerAlbum : public DPAPAlbum {
    KR_DECLARE_CLASS(DPAPContainerAlbum, DPAPAlbum)
public:
    DPAPContainerAlbum() = default;
    explicit DPAPContainerAlbum(uint32_t dmapId);
    uint32_t dmapId() const { return mDMAPId; }
    DPAPDatabaseAlbum* databaseAlbum() const;
    std::shared_ptr<DMAPClientService> dpapService() const override;
    std::shared_ptr<DPAPContainer> _dpapContainer() override;
    void albumWillBeSelected() override;
    void setAlbumKeys() {}
    uint32_t aeAlbumType() const override { return FourCC("papa"); }

private:
    uint32_t mDMAPId = 0;
};

// One remote library.
class DPAPDatabaseAlbum : public DPAPAlbum {
    KR_DECLARE_CLASS(DPAPDatabaseAlbum, DPAPAlbum)
public:
    DPAPDatabaseAlbum() = default;
    explicit DPAPDatabaseAlbum(const std::shared_ptr<DMAPClientService>& service);
    // The album and its remote albums leave the temporary library before it goes.
    ~DPAPDatabaseAlbum() override;

    std::shared_ptr<DMAPClientService> dpapService() const override { return mDPAPService.lock(); }
    std::shared_ptr<DPAPClientDatabase> dpapDatabase() const;
    std::shared_ptr<DPAPContainer> _dpapContainer() override;
    bool isAuthenticated() const;
    bool isPasswordRequired() const;
    bool isEnabled() const override;
    bool isSelectable() const override { return isEnabled(); }
    bool isEjectable() const override;
    bool faultDidFail() const { return mFaultDidFail; }
    bool didLoad() const { return mDidLoad; }

    void albumWillBeSelected() override;
    void _initialSelection() override;
    // The photo browser is about to show the album: the first call loads it.
    void photoViewerLoadHook() override;
    // The remote library in a temporary library document of its own: its
    // photos, the album's keys, the first thumbnails asked for.
    bool _load();
    void _loadDatabase();
    void _preloadThumbs();
    DBDocument* dbDocument() const { return mDocument.get(); }
    void containerAlbumWillBeSelected(DPAPContainerAlbum*) {}
    void eject() override;
    void _unload();

    std::vector<Album*> visibleChildren() override;
    int32_t numberOfVisibleChildren() override;
    int32_t visibleCount(int32_t mode = 0) override;
    Ref<NSString> nameWithCount() override;
    Ref<NSString> nameWithCountAlways() override;
    // Only the album's own load sets its library.
    void setDB(ImageDB*) override {}
    uint32_t aeAlbumType() const override { return FourCC("papl"); }

    static bool _shouldPreloadThumbs();
    static uint32_t _thumbPreloadLimit();

private:
    // The session's answer; NO without a session.
    bool sessionSays(bool (DMAPClientService::*question)()) const;
    void _addContainerAlbums();
    void _configureArchiveAlbum();

    Ref<DBDocument> mDocument;
    std::weak_ptr<DMAPClientService> mDPAPService;
    bool mDidAddContainerAlbums = false;
    bool mFaultDidFail = false;
    bool mDidLoad = false;
};

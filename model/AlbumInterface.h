// Albums as the photo model sees them. The album subsystem sits above the
// model: its Album derives from AlbumInterface and its album manager
// implements KRAlbumManagerInterface (handed out by the library store's
// albumManager()). Unset members give the neutral answer.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
class KRStack;

// Payload keys of the album progress messages (task 1 of the album message
// category): what the album's producers in other subsystems send and what the
// album reads. The value is a double (below 0: indeterminate), wanted a bool.
inline constexpr NSStringConstant kAlbumProgressValueKey{"kAlbumProgressValueKey"};
inline constexpr NSStringConstant kAlbumProgressWantedKey{"kAlbumProgressWantedKey"};

class AlbumInterface : public NSObject {
    KR_DECLARE_CLASS(AlbumInterface, NSObject)
public:
    AlbumInterface() = default;
    virtual Ref<NSString> name() const { return nullptr; }
    virtual uint32_t key() const { return 0; }
    virtual Ref<NSString> uid() const { return nullptr; }
    virtual KRLibraryStore *db() const { return nullptr; }
    virtual bool isVisible() const { return false; }
    // Low word: group mask; high word: subgroup mask.
    virtual uint64_t group() const { return 0; }
    virtual bool isInGroup(uint64_t group) const { return false; }
    virtual bool isInGroupAndSubgroup(uint64_t group, uint32_t subgroup) const { return false; }
    virtual AlbumInterface *representedAlbum() { return this; }
    // A new list of the album's visible photos; the caller deletes it.
    virtual KRPhotoList *visiblePhotos() { return nullptr; }
    virtual bool containsPhoto(KRPhotoInfo *photo) const { return false; }
    virtual void add(KRPhotoInfo *photo) {}
    virtual void remove(KRPhotoInfo *photo) {}
    virtual void ensureAlbumHasAllStackMembers(KRStack *stack) {}
};

// The album manager of a library.
class KRAlbumManagerInterface {
public:
    virtual ~KRAlbumManagerInterface() = default;
    // The album of photos whose rotation still has to be written into their files.
    virtual AlbumInterface *rotationAlbum() { return nullptr; }
    // The photo the rotation album's background task is working on (its currentPhoto), or null.
    virtual KRPhotoInfo *photoBeingRotated() { return nullptr; }
    virtual AlbumInterface *firstAlbumContainingPhoto(KRPhotoInfo *photo) { return nullptr; }
    virtual AlbumInterface *currentAlbum() { return nullptr; }
    virtual void resetOrganizeAlbums() {}
    // The face detector's XML for the album export file, or nil.
    virtual Ref<NSString> faceXMLForImageKey(uint32_t key) { return nullptr; }
    virtual void allAlbums(std::vector<AlbumInterface *> &albums) {}
};

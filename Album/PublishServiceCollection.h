// PublishServiceCollection: the source-list folder of one account's published
// albums. While all published albums of a service belong to one account they
// stand in the service's section themselves; once a second account's albums
// arrive, each account's albums are gathered in a collection named after
// the account. The collection keeps its account in the album row's
// lumiflowURL column as U "@" K "|" D (user name and display name
// percent-escaped, "@" included; K the service key as it is).
#pragma once

#include "Album/Album.h"


class PublishServiceCollection : public FolderAlbum {
    KR_DECLARE_CLASS(PublishServiceCollection, FolderAlbum)
public:
    PublishServiceCollection();
    static Ref<PublishServiceCollection> initWithServiceKey(const Ref<NSString> &serviceKey,
                                                           const Ref<NSString> &username);
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    // The account from the stored text (without rewriting it).
    void loadFromSqDB(SqAlbum *record) override;

    Ref<NSString> serviceKey() const { return mServiceKey; }
    // Needs a write transaction of the library.
    void setServiceKey(const Ref<NSString> &key);
    Ref<NSString> username() const { return mUsername; }
    void setUsername(const Ref<NSString> &name);
    // The display name when there is one, else the user name.
    Ref<NSString> displayName() const;
    // Also renames the folder.
    void setDisplayName(const Ref<NSString> &name);
    Ref<NSString> name() const override { return displayName(); }
    id subgroup() const override { return mServiceKey; }
    void setSubgroup(const id &subgroup) override { setServiceKey(kr_cast<NSString>(subgroup)); }
    using Album::isInGroup;
    bool isInGroup(uint64_t group, const Ref<NSString> &subgroup) const override;
    bool isEjectable() const override { return false; }
    // Every published child with a web album and no update showing updates.
    void eject() override;

    // The account's albums placed in the service's section (NO without an
    // album manager, without the section, or when the section starts with
    // something that is not published).
    static bool addPublishedAlbum(Album &album, ImageDB *db, bool select);
    // After a published album left its folder: an empty folder goes, and a
    // folder left alone in its section gives its albums back to the section.
    static void removePublishedAlbum(Album &album, Album *parent);
    // The published albums of one account of the service.
    static std::vector<Album *> albumsForService(const Ref<NSString> &serviceKey, const Ref<NSString> &username,
                                                 ImageDB *db);
    static void determinePublishedSectionNameForDB(ImageDB *) {}
    // The stored text of an account (a missing value counts as empty).
    static Ref<NSString> storedText(const Ref<NSString> &username, const Ref<NSString> &serviceKey,
                                    const Ref<NSString> &displayName);

private:
    static Ref<PublishServiceCollection> makeInLibrary(ImageDB *db, const Ref<NSString> &serviceKey,
                                                       const Ref<NSString> &username, const Ref<NSString> &displayName);
    void setCollectionFlags(bool acceptsNoAlbums);
    void rewriteStoredText();
    Ref<NSString> mServiceKey;
    Ref<NSString> mUsername;
    Ref<NSString> mDisplayName;
};

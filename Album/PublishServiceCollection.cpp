#include "Album/PublishServiceCollection.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumWriteTransaction.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/URLExtensions.h"
#include "platform/Foundation/NSURL.h"

KR_DEFINE_CLASS(PublishServiceCollection, FolderAlbum)
KR_CODING_CLASS(PublishServiceCollection, 9)

namespace {

constexpr NSStringConstant kCumulo{"KRHPublishServiceCumulo"};

bool same(const Ref<NSString> &a, const Ref<NSString> &b) {
    if (!a || !b) return !a && !b;
    return a->isEqualToString(b);
}

Ref<NSString> escaped(const Ref<NSString> &text) {
    Ref<NSString> out =
        CFURLCreateStringByAddingPercentEscapes(nullptr, text ? text : ""_ns, nullptr, "@"_ns, NSUTF8StringEncoding);
    return out ? out : ""_ns;
}

AlbumMgr *managerOf(ImageDB *db) {
    DBDocument *document = db ? db->document() : nullptr;
    return document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
}

PublishServiceCollection *collectionOf(Album *album) { return kr_cast<PublishServiceCollection>(album); }

// The service's section: the visible published-group entries of the service
// (a published album stored without a service key is the maker's gallery's).
std::vector<Album *> sectionOf(AlbumMgr &manager, const Ref<NSString> &serviceKey) {
    std::vector<Album *> section;
    for (Album *entry : manager.visibleAlbumsInGroup(kPublishedGroup)) {
        bool member;
        if (PublishServiceCollection *collection = collectionOf(entry))
            member = same(collection->serviceKey(), serviceKey);
        else if (entry->publication())
            member = same(entry->publishServiceKey() ? entry->publishServiceKey() : Ref<NSString>(kCumulo),
                          serviceKey ? serviceKey : Ref<NSString>(kCumulo));
        else
            member = entry->isInGroup(kPublishedGroup, serviceKey);
        if (member) section.push_back(entry);
    }
    return section;
}

}  // namespace

PublishServiceCollection::PublishServiceCollection() { setCollectionFlags(true); }

void PublishServiceCollection::setCollectionFlags(bool acceptsNoAlbums) {
    setGroup(kPublishedGroup);
    setPersistent(true);
    setIsRemovable(false);
    setAllowsModification(false);
    if (acceptsNoAlbums) setAcceptsAlbumDrop(0);
}

Ref<PublishServiceCollection> PublishServiceCollection::initWithServiceKey(const Ref<NSString> &serviceKey,
                                                                          const Ref<NSString> &username) {
    auto collection = makeRef<PublishServiceCollection>();
    collection->setServiceKey(serviceKey);
    collection->setUsername(username);
    return collection;
}

void PublishServiceCollection::initWithDictionary(const Ref<NSDictionary> &d) {
    FolderAlbum::initWithDictionary(d);
    setCollectionFlags(false);
    if (!d) return;
    mServiceKey = kr_cast<NSString>(d->objectForKey("ServiceKey"_ns));
    mUsername = kr_cast<NSString>(d->objectForKey("PSCUsername"_ns));
}

void PublishServiceCollection::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    FolderAlbum::encodeWithDictionary(d);
    if (mDB && mDB->cancelWriteIfRequested()) return;
    if (mServiceKey) d->setObject(mServiceKey, "ServiceKey"_ns);
    else d->removeObjectForKey("ServiceKey"_ns);
    if (mUsername) d->setObject(mUsername, "PSCUsername"_ns);
    else d->removeObjectForKey("PSCUsername"_ns);
}

Ref<NSString> PublishServiceCollection::storedText(const Ref<NSString> &username, const Ref<NSString> &serviceKey,
                                                   const Ref<NSString> &displayName) {
    return NSString::stringWithFormat("%@@%@|%@"_ns, escaped(username), serviceKey ? serviceKey : ""_ns,
                                      escaped(displayName));
}

void PublishServiceCollection::rewriteStoredText() {
    SqAlbumSetLumiflowURL(mSqAlbum, storedText(mUsername, mServiceKey, mDisplayName));
}

void PublishServiceCollection::loadFromSqDB(SqAlbum *record) {
    FolderAlbum::loadFromSqDB(record);
    Ref<NSString> text = lumiflowURL();
    if (!text) text = ""_ns;
    Ref<NSArray> parts = text->componentsSeparatedByString("|"_ns);
    if (parts->count() > 1) {
        text = kr_cast<NSString>(parts->objectAtIndex(0));
        mDisplayName = stringByURLUnquoting(kr_cast<NSString>(parts->objectAtIndex(1)));
    }
    Ref<NSArray> account = text->componentsSeparatedByString("@"_ns);
    if (account->count() >= 2) {
        mUsername = stringByURLUnquoting(kr_cast<NSString>(account->objectAtIndex(0)));
        mServiceKey = kr_cast<NSString>(account->objectAtIndex(1));
    } else {
        setServiceKey(text);
    }
}

void PublishServiceCollection::setServiceKey(const Ref<NSString> &key) {
    if (same(key, mServiceKey)) return;
    _requireWriteTransaction();
    mServiceKey = key ? Ref<NSString>(key->copy()) : nullptr;
    rewriteStoredText();
}

void PublishServiceCollection::setUsername(const Ref<NSString> &name) {
    if (same(name, mUsername)) return;
    mUsername = name ? Ref<NSString>(name->copy()) : nullptr;
    rewriteStoredText();
}

Ref<NSString> PublishServiceCollection::displayName() const {
    return mDisplayName && mDisplayName->length() > 0 ? mDisplayName : mUsername;
}

void PublishServiceCollection::setDisplayName(const Ref<NSString> &name) {
    if (same(name, mDisplayName)) return;
    mDisplayName = name ? Ref<NSString>(name->copy()) : nullptr;
    rewriteStoredText();
    setName(displayName());
}

bool PublishServiceCollection::isInGroup(uint64_t group, const Ref<NSString> &subgroup) const {
    if (!Album::isInGroup(group)) return false;
    if (!subgroup) return true;
    return mServiceKey && mServiceKey->isEqualToString(subgroup);
}

void PublishServiceCollection::eject() {
    for (const Ref<Album> &child : children())
        if (AlbumPublication *published = child->publication(); published && published->publishedAlbum() &&
                                                                 !child->wantsProgress())
            published->updateNow();
}

// ---- Placing published albums

Ref<PublishServiceCollection> PublishServiceCollection::makeInLibrary(ImageDB *db, const Ref<NSString> &serviceKey,
                                                                      const Ref<NSString> &username,
                                                                      const Ref<NSString> &displayName) {
    auto collection = makeRef<PublishServiceCollection>();
    collection->attachNew(db, db->nextKeyAndIncrement(), true);
    collection->setServiceKey(serviceKey);
    collection->setUsername(username);
    collection->setDisplayName(displayName);
    return collection;
}

bool PublishServiceCollection::addPublishedAlbum(Album &album, ImageDB *db, bool select) {
    AlbumMgr *manager = managerOf(db);
    AlbumPublication *publication = album.publication();
    if (!manager || !publication) return false;
    const Ref<NSString> key = album.publishServiceKey(), user = publication->serviceUsername();
    std::vector<Album *> section = sectionOf(*manager, key);
    AlbumWriteTransaction write(db);
    Ref<Album> placed(&album);
    bool needsCollection = false;
    if (section.empty()) {
        manager->addAlbum(placed, nullptr);
        manager->sortAlbums(false);
    } else if (collectionOf(section.front())) {
        PublishServiceCollection *found = nullptr;
        for (Album *entry : section)
            if (PublishServiceCollection *c = collectionOf(entry); c && same(c->serviceKey(), key) && same(c->username(), user))
                found = c;
        if (found) album.setParent(found);
        else needsCollection = true;
    } else {
        Album *first = section.front();
        AlbumPublication *firstPublication = first->publication();
        if (!firstPublication || !first->isInGroup(kPublishedGroup)) return false;
        if (same(first->publishServiceKey(), key) && same(firstPublication->serviceUsername(), user)) {
            manager->addAlbum(placed, nullptr);
            manager->sortAlbums(false);
        } else {
            Ref<PublishServiceCollection> earlier =
                makeInLibrary(db, first->publishServiceKey(), firstPublication->serviceUsername(),
                              firstPublication->displayName());
            for (Album *entry : section) {
                Ref<Album> moved(entry);
                manager->removeAlbum(moved, false, false);
                moved->setParent(earlier.get());
            }
            manager->addAlbumWithName(earlier, earlier->name(), nullptr);
            needsCollection = true;
        }
    }
    if (needsCollection) {
        Ref<PublishServiceCollection> own = makeInLibrary(db, key, user, publication->displayName());
        manager->addAlbumWithName(own, own->name(), nullptr);
        album.setParent(own.get());
    }
    AlbumApp().rebuildSourceList(false);
    if (select) AlbumApp().selectAlbum(&album);
    return true;
}

void PublishServiceCollection::removePublishedAlbum(Album &album, Album *parent) {
    ImageDB *db = album.imageDB();
    AlbumMgr *manager = managerOf(db);
    if (!manager || !parent) return;
    AlbumWriteTransaction write(db);
    Ref<Album> folder(parent);
    bool childLeft = false;
    for (const Ref<Album> &child : folder->children())
        if (child.get() != &album && child->isVisible()) childLeft = true;
    if (!childLeft) {
        folder->willBeRemoved();
        manager->removeAlbum(folder, true, true);
    }
    std::vector<Album *> section = sectionOf(*manager, album.publishServiceKey());
    if (section.size() != 1 || !collectionOf(section.front())) return;
    Ref<Album> last(section.front());
    std::vector<Ref<Album>> albums = last->children();
    for (const Ref<Album> &child : albums) child->setParent(nullptr);
    last->willBeRemoved();
    manager->removeAlbum(last, true, true);
    for (const Ref<Album> &child : albums) manager->addAlbumWithName(child, child->name(), nullptr);
}

std::vector<Album *> PublishServiceCollection::albumsForService(const Ref<NSString> &serviceKey,
                                                                const Ref<NSString> &username, ImageDB *db) {
    AlbumMgr *manager = managerOf(db);
    if (!manager) return {};
    std::vector<Album *> list = sectionOf(*manager, serviceKey);
    if (list.empty()) return list;
    if (collectionOf(list.front())) {
        for (Album *entry : list)
            if (PublishServiceCollection *c = collectionOf(entry);
                c && same(c->serviceKey(), serviceKey) && same(c->username(), username)) {
                std::vector<Album *> children;
                for (const Ref<Album> &child : c->children()) children.push_back(child.get());
                return children;
            }
        return {};
    }
    if (AlbumPublication *first = list.front()->publication()) {
        if (!first->serviceUsername()) {
            AlbumWriteTransaction write(db);
            first->setServiceUsername(username);
        }
        Ref<NSString> stored = list.front()->publishServiceKey();
        Ref<NSString> key = stored ? stored : Ref<NSString>(kCumulo);
        if (same(serviceKey, key) && same(username, first->serviceUsername())) return list;
        return {};
    }
    return list;
}

// A section keeps its list of albums between the outline's questions: after
// every kind of change to the albums, its children are the albums of its
// groups as the libraries' album managers hold them now.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumWriteTransaction.h"

#include <algorithm>
#include <functional>

using sltest::SourceListTest;

namespace {

constexpr uint64_t kLibraryBit = 1ull << 0, kTrashBit = 1ull << 16, kPublishedBit = 1ull << 20;

// What a section lists, read straight from each manager's top-level list:
// the shown albums sharing a bit with the section's mask (a mounted library
// without its library album and trash) and, for a service's section, of that
// service.
std::vector<Album *> expectedChildren(const AVSection &section, const AVDocList &docs) {
    std::vector<Album *> out;
    for (size_t i = 0; i < docs.size(); ++i) {
        auto *mgr = dynamic_cast<AlbumMgr *>(docs[i]->albumMgr());
        if (!mgr) continue;
        uint64_t mask = i == 0 ? section.group() : section.group() & ~(kLibraryBit | kTrashBit);
        for (const Ref<Album> &a : mgr->albumList()) {
            if (!(a->group() & mask) || !a->isVisible()) continue;
            Ref<NSString> service = a->publishServiceKey();
            if (section.subgroup() && !(service && service->isEqualToString(section.subgroup()))) continue;
            out.push_back(a.get());
        }
    }
    return out;
}

// The children as the outline asks for them: the count, then each by index.
std::vector<Album *> childrenAsked(AVSection &section) {
    std::vector<Album *> out;
    NSInteger count = section.childCount();
    for (NSInteger i = 0; i < count; ++i) out.push_back(section.childAtIndex(i));
    EXPECT_EQ(section.childAtIndex(count), nullptr);
    EXPECT_EQ(section.childAtIndex(-1), nullptr);
    return out;
}

std::string names(const std::vector<Album *> &albums) {
    std::string out;
    for (Album *a : albums) out += (out.empty() ? "" : ", ") + (a && a->name() ? a->name()->UTF8String() : "?");
    return out;
}

class SectionChildrenTest : public SourceListTest {
protected:
    // A new stored album at the end of the manager's list.
    template <class Kind = Album>
    Kind *add(AlbumMgr *to, const char *name) {
        auto album = makeRef<Kind>();
        ImageDB *into = to->db();
        AlbumWriteTransaction write(into);
        album->setName(ns(name));
        album->setPersistent(true);
        album->setKey(into->nextKeyAndIncrement());
        album->setDB(into);
        album->setSortOrder(1);
        to->addAlbumWithName(album, album->name(), nullptr);
        return album.get();
    }
    void write(const std::function<void()> &change) {
        AlbumWriteTransaction write(db);
        change();
    }
    // Every section, shown or not, asked as the controller asks it: with the documents handed first.
    void checkEverySection(const std::string &step) {
        for (const Ref<AVSection> &s : controller->sections()->sections()) {
            s->setAlbumMgr(controller->mainAlbumMgr());
            s->setDocs(controller->documents());
            EXPECT_EQ(names(childrenAsked(*s)), names(expectedChildren(*s, controller->documents())))
                << step << ", section " << s->sectionNumber();
        }
    }
};

}  // namespace

TEST_F(SectionChildrenTest, AfterEveryChangeTheChildrenAreThoseOfTheAlbumsAsTheyStand) {
    AlbumTempFolder mountedFolder;
    Ref<DBDocument> mounted;
    AlbumMgr *mountedMgr = nullptr;
    Album *beach = nullptr, *city = nullptr, *show = nullptr, *paris = nullptr, *away = nullptr;
    FolderAlbum *trips = nullptr;
    struct Step {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"an album added", [&] { beach = add(mgr, "Beach"); }},
        {"a second album added", [&] { city = add(mgr, "City"); }},
        {"a first slideshow, into its hidden section", [&] { show = add<SlideshowAlbum>(mgr, "Show"); }},
        {"an album hidden", [&] { write([&] { beach->setVisible(false); }); }},
        {"the album shown again", [&] { write([&] { beach->setVisible(true); }); }},
        {"an album moved to the print products' group", [&] { write([&] { city->setGroup(kBookGroup); }); }},
        {"an album moved to the other's place", [&] { write([&] { mgr->moveAlbum(beach, show); }); }},
        {"the list sorted by name", [&] { mgr->nameSortAlbums(); }},
        {"the list replaced by its reverse",
         [&] {
             std::vector<Ref<Album>> reversed = mgr->albumRecs();
             std::reverse(reversed.begin(), reversed.end());
             write([&] { mgr->setAlbumRecs(reversed); });
         }},
        {"a folder shown only while a child shows",
         [&] {
             trips = add<FolderAlbum>(mgr, "Trips");
             write([&] { trips->setVisibleIfNoChildren(false); });
         }},
        {"a child comes into the folder",
         [&] {
             write([&] {
                 auto child = makeRef<Album>();
                 child->setName("Paris"_ns);
                 child->setDB(db);
                 trips->addChild(child);
                 paris = child.get();
             });
         }},
        {"the folder's only child hidden", [&] { write([&] { paris->setVisible(false); }); }},
        {"an album removed", [&] { write([&] { mgr->removeAlbum(Ref<Album>(show), true, true); }); }},
        {"a second library mounted",
         [&] {
             mounted = AlbumOpenSampleLibrary(mountedFolder, 3);
             ASSERT_TRUE(mounted);
             mountedMgr = dynamic_cast<AlbumMgr *>(mounted->albumMgr());
             ASSERT_TRUE(mountedMgr);
             controller->addDocument(mounted.get());
             // A mounted library never lists its library album or its trash.
             for (AVSection *s : {controller->sections()->sections()[0].get(), controller->sections()->sections()[1].get()}) {
                 s->setDocs(controller->documents());
                 std::vector<Album *> listed = childrenAsked(*s);
                 Album *library = mountedMgr->firstAlbumInGroup(kLibraryBit);
                 Album *trash = mountedMgr->firstAlbumInGroup(kTrashBit);
                 EXPECT_TRUE(library) << "the mounted library has its library album";
                 for (Album *special : {library, trash}) {
                     if (!special) continue;
                     EXPECT_EQ(std::count(listed.begin(), listed.end(), special), 0) << s->sectionNumber();
                 }
             }
         }},
        {"an album added to the mounted library", [&] { away = add(mountedMgr, "Away"); }},
        {"the mounted library's album hidden",
         [&] {
             AlbumWriteTransaction write(mounted->db());
             away->setVisible(false);
         }},
        {"the mounted library put away", [&] { controller->removeDocument(mounted.get()); }},
    };
    checkEverySection("at the start");
    for (const Step &step : steps) {
        step.change();
        if (HasFatalFailure()) break;
        checkEverySection(step.what);
    }
    if (mounted) {
        controller->removeDocument(mounted.get());
        mounted->close();
    }
}

// A service's section lists that service's published albums only, and follows
// an album that changes service.
TEST_F(SectionChildrenTest, EachServiceSectionListsItsOwnPublishedAlbums) {
    Ref<AVSections> sections = makeRef<AVSections>();
    sections->addDefaultSections({{"Service One"_ns, "one"_ns}, {"Service Two"_ns, "two"_ns}});
    sections->setAlbumMgr(mgr);
    sections->setDocs(controller->documents());
    auto published = [&](const char *name, const char *service, bool shown) {
        PublishedAlbum *album = add<PublishedAlbum>(mgr, name);
        write([&] {
            album->setPublishServiceKey(ns(service));
            album->setVisible(shown);
        });
        return album;
    };
    published("North", "one", true);
    PublishedAlbum *south = published("South", "two", true);
    published("East", "one", true);
    published("West", "one", false);
    AVSection *one = sections->sectionForGroup(kPublishedBit, "one"_ns);
    AVSection *two = sections->sectionForGroup(kPublishedBit, "two"_ns);
    ASSERT_TRUE(one && two && one != two);
    auto shown = [&](AVSection *section) {
        const auto &visible = sections->visibleSections();
        return std::find(visible.begin(), visible.end(), Ref<AVSection>(section)) != visible.end();
    };
    sections->updateAutoHide(false);  // hands every section the documents
    EXPECT_TRUE(shown(one) && shown(two));
    EXPECT_EQ(names(childrenAsked(*one)), "North, East");
    EXPECT_EQ(names(childrenAsked(*two)), "South");
    EXPECT_EQ(mgr->countAlbumsInGroup(kPublishedBit, "one"_ns, false), 2) << "shown albums only, whatever the flag";
    EXPECT_EQ(mgr->countAlbumsInGroup(kPublishedBit, nullptr, true), 3) << "no subgroup: the whole group";

    write([&] { south->setPublishServiceKey("one"_ns); });
    EXPECT_EQ(names(childrenAsked(*one)), "North, South, East");
    EXPECT_EQ(names(childrenAsked(*two)), "");
    sections->updateAutoHide(false);
    EXPECT_TRUE(shown(one));
    EXPECT_FALSE(shown(two)) << "emptied, it hides";
}

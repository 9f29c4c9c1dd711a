// The current album of a library document: validators and notifications.
#include "DBTestSupport.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

namespace {

class PlainAlbum : public DBAlbum {
public:
    explicit PlainAlbum(uint32_t key, KRLibraryStore *db = nullptr, bool filterBar = false)
        : mKey(key), mDB(db), mFilterBar(filterBar) {}
    uint32_t key() const override { return mKey; }
    KRLibraryStore *db() const override { return mDB; }
    bool activeFilterBar() const override { return mFilterBar; }
    void setShowInContext(bool on) override { shownInContext = on; }
    bool shownInContext = false;

private:
    uint32_t mKey;
    KRLibraryStore *mDB;
    bool mFilterBar;
};

// A source list with the given placeholder rows, listing one library.
class FakeSourceList : public DBSourceList {
public:
    FakeSourceList(ImageDB *main, bool events, bool people, bool places)
        : mMain(main), mEvents(events), mPeople(people), mPlaces(places) {
        DBSetSourceList(this);
    }
    ~FakeSourceList() override { DBSetSourceList(nullptr); }
    bool fauxAllEvents() override { return mEvents; }
    bool fauxPeople() override { return mPeople; }
    bool fauxPlaces() override { return mPlaces; }
    ImageDB *mainDB() override { return mMain; }

private:
    ImageDB *mMain;
    bool mEvents, mPeople, mPlaces;
};

}  // namespace

// Which album a request makes current, by the source list's rows and the
// library the album belongs to (the library shows all photos and events).
TEST(DocumentTest, RequestsForSpecialAlbumsAreRedirectedByTheSourceList) {
    TestStore main, other;
    auto library = makeRef<PlainAlbum>(999000, main.get()), results = makeRef<PlainAlbum>(999037, main.get(), true),
         events = makeRef<PlainAlbum>(999038, main.get()), people = makeRef<PlainAlbum>(999044, main.get()),
         places = makeRef<PlainAlbum>(999046, main.get()), start = makeRef<PlainAlbum>(5, main.get()),
         otherLibrary = makeRef<PlainAlbum>(999000, other.get());
    auto plainResults = makeRef<PlainAlbum>(999037, main.get(), false);
    struct Case {
        const char *what;
        bool events, people, places, filterBar;
        DBAlbum *requested, *current;
    };
    const Case cases[] = {
        {"events row shown", true, false, false, true, events.get(), start.get()},
        {"people row shown", false, true, false, true, people.get(), start.get()},
        {"places row shown", false, false, true, true, places.get(), start.get()},
        {"events row not shown", false, true, true, true, events.get(), events.get()},
        {"people row not shown", true, false, true, true, people.get(), people.get()},
        {"library with the results' filter bar", false, false, false, true, library.get(), results.get()},
        {"library without it", false, false, false, false, library.get(), library.get()},
        {"another library's library album", false, false, false, true, otherLibrary.get(), otherLibrary.get()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        main->addAlbumToDB(c.filterBar ? results.get() : plainResults.get());
        FakeSourceList list(main.get(), c.events, c.people, c.places);
        auto doc = makeRef<DBDocument>();
        doc->_setCurrentAlbumOnLaunch(start.get());
        doc->setCurrentAlbum(c.requested);
        EXPECT_EQ(doc->currentAlbum(), c.current);
        main->removeAlbumFromDB(c.filterBar ? results.get() : plainResults.get());
    }
    // Without a current album a placeholder row refuses the change.
    FakeSourceList list(main.get(), true, false, false);
    auto doc = makeRef<DBDocument>();
    doc->setCurrentAlbum(events.get());
    EXPECT_EQ(doc->currentAlbum(), nullptr);
}

// The album made current takes the "ShowInContext" setting; at launch no
// validator is asked and nothing is announced; a removed validator is not asked.
TEST(DocumentTest, TheCurrentAlbumShowsInContextAsSetAndValidatorsCanBeRemoved) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "ShowInContext"_ns);
    auto doc = makeRef<DBDocument>();
    auto first = makeRef<PlainAlbum>(5), second = makeRef<PlainAlbum>(6), third = makeRef<PlainAlbum>(7);
    int asked = 0, announced = 0;
    auto center = NSNotificationCenter::defaultCenter();
    auto did = center->addObserverForName(kDBCurrentAlbumDidSwitch, doc.get(), [&](NSNotification *) { ++announced; });
    uint64_t refusing = doc->addAlbumChangeValidator([&](DBAlbum *, DBAlbum *) {
        ++asked;
        return false;
    });
    doc->_setCurrentAlbumOnLaunch(first.get());
    EXPECT_EQ(doc->currentAlbum(), first.get());
    EXPECT_TRUE(first->shownInContext);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(announced, 0);
    doc->setCurrentAlbum(second.get());
    EXPECT_EQ(doc->currentAlbum(), first.get());
    EXPECT_EQ(asked, 1);
    doc->removeAlbumChangeValidator(refusing);
    defaults->setBool(false, "ShowInContext"_ns);
    first->shownInContext = true;
    doc->setCurrentAlbum(third.get());
    EXPECT_EQ(doc->currentAlbum(), third.get());
    EXPECT_FALSE(third->shownInContext);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(announced, 1);
    defaults->removeObjectForKey("ShowInContext"_ns);
    center->removeObserver(did.get());
}

// The validators are asked in the order they were added, with the current
// and the new album; the first refusal answers NO and stops the asking.
TEST(DocumentTest, ValidatorsAreAskedInOrderUntilOneRefuses) {
    struct Case {
        std::vector<bool> answers;
        bool allowed;
        int asked;
    } cases[] = {{{}, true, 0}, {{true, true}, true, 2}, {{true, false, true}, false, 2}, {{false, true}, false, 1}};
    auto from = makeRef<PlainAlbum>(5), to = makeRef<PlainAlbum>(6);
    for (const Case &c : cases) {
        auto doc = makeRef<DBDocument>();
        std::vector<int> order;
        for (size_t i = 0; i < c.answers.size(); ++i)
            doc->addAlbumChangeValidator([&, i, answer = bool(c.answers[i])](DBAlbum *a, DBAlbum *b) {
                EXPECT_EQ(a, from.get());
                EXPECT_EQ(b, to.get());
                order.push_back(int(i));
                return answer;
            });
        EXPECT_EQ(doc->validateAlbumChangeFromAlbum(from.get(), to.get()), c.allowed) << c.answers.size();
        ASSERT_EQ(int(order.size()), c.asked);
        for (int i = 0; i < c.asked; ++i) EXPECT_EQ(order[size_t(i)], i);
    }
}

TEST(DocumentTest, CurrentAlbumSwitchIsValidatedAndAnnounced) {
    auto doc = makeRef<DBDocument>();
    auto center = NSNotificationCenter::defaultCenter();
    std::vector<std::string> names;
    std::vector<uint32_t> oldKeys;
    auto will = center->addObserverForName(kDBCurrentAlbumWillSwitch, doc.get(), [&](NSNotification *n) {
        names.push_back("will");
    });
    auto did = center->addObserverForName(kDBCurrentAlbumDidSwitch, doc.get(), [&](NSNotification *n) {
        names.push_back("did");
        oldKeys.push_back(uint32_t(kr_cast<NSNumber>(n->userInfo()->objectForKey("ADOldAlbumKey"_ns))->unsignedIntValue()));
    });
    auto first = makeRef<PlainAlbum>(5), second = makeRef<PlainAlbum>(6);
    doc->setCurrentAlbum(first.get());
    EXPECT_EQ(oldKeys, std::vector<uint32_t>{4294967295u});
    bool allow = false;
    doc->addAlbumChangeValidator([&](DBAlbum *, DBAlbum *) { return allow; });
    doc->setCurrentAlbum(second.get());
    EXPECT_EQ(doc->currentAlbum(), first.get());
    EXPECT_EQ(names.size(), 2u);  // the refused switch sent nothing
    allow = true;
    doc->setCurrentAlbum(second.get());
    EXPECT_EQ(doc->currentAlbum(), second.get());
    EXPECT_EQ(oldKeys, (std::vector<uint32_t>{4294967295u, 5u}));
    doc->setCurrentAlbum(second.get());  // the same album again: nothing
    EXPECT_EQ(names.size(), 4u);
    center->removeObserver(will.get());
    center->removeObserver(did.get());
}

namespace {
class CountingPermissions : public DBPermissionCheck {
public:
    CountingPermissions() { DBSetPermissionCheck(this); }
    ~CountingPermissions() override { DBSetPermissionCheck(nullptr); }
    bool checkLibraryFolder(const Ref<NSString> &) override {
        ++asked;
        return sound;
    }
    int asked = 0;
    bool sound = false;
};
}  // namespace

TEST(DocumentTest, APermissionProblemEndsTheReadAndIsAskedOnce) {
    DBTempDir d;
    CountingPermissions permissions;
    TestStore db;
    db->_setRoot(d.ns());
    EXPECT_FALSE(db->_checkLibraryIntegrity());
    EXPECT_TRUE(db->quitWithoutWrite());
    EXPECT_FALSE(db->_checkLibraryIntegrity());
    EXPECT_EQ(permissions.asked, 1);
    TestStore missing;
    missing->_setRoot(nullptr);
    EXPECT_TRUE(missing->_checkLibraryIntegrity());  // no root folder: nothing to check
}

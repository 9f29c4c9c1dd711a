// The current album of a library document: validators and notifications.
#include "DBTestSupport.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

namespace {

class PlainAlbum : public DBAlbum {
public:
    explicit PlainAlbum(uint32_t key) : mKey(key) {}
    uint32_t key() const override { return mKey; }

private:
    uint32_t mKey;
};

}  // namespace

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

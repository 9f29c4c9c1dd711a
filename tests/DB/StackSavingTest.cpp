// Stacks kept across openings: the library's stacks are in the globals
// record after a write transaction or a close, and a fresh store opening the
// library finds them again, members in order, key photo first, each member's
// stack key that of its stack; the column keeps them as they are read. A process
// killed inside the transaction that made a stack leaves no stack.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRStack.h"
#include "tests/fixtures/SqliteReader.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Texts = std::vector<std::string>;
using Keys = std::vector<uint32_t>;

Texts query(const DBTempDir &d, const std::string &sql) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(d.file("KestroMain.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"<open>"};
    }
    Texts out = kr_test::queryTexts(db, sql);
    sqlite3_close(db);
    return out;
}

// A library of schema 210: one event holding photos (their keys in `photos`).
struct StackLibrary {
    StackLibrary() {
        makeLibrary(dir, 210, [&](SqDB &db) {
            SqGlobals *g = SqGlobalsCreate();
            SqGlobalsSetPrimaryKey(g, 1);
            ASSERT_TRUE(db.addGlobals(g));
            SqEvent *e = SqEventCreate();
            db.addEvent(e, false);
            for (int i = 0; i < 5; ++i) {
                SqPhotoInfo *p = SqPhotoInfoCreate();
                db.addPhotoInfo(p, false);
                SqPhotoInfoSetEvent(p, uint32_t(e->primaryKey));
                photos.push_back(uint32_t(p->primaryKey));
            }
            SqGlobalsSetNextKey(g, 1000);
        });
    }
    // Stacks photos 2, 0, 3 (by index) and makes photo 3 the key photo;
    // answers the stack's key.
    uint32_t stack(ImageDB *db) const {
        KRPhotoList *list = KRPhotoListNew();
        for (size_t i : {2u, 0u, 3u}) KRPhotoListAddPhoto(list, db->photoForKey(photos[i]));
        KRStack *s = db->createStackFromListOfPhotos(list, false);
        KRPhotoListDelete(list);
        s->setKeyPhoto(db->photoForKey(photos[3]));
        return s->key();
    }
    // Opens the library, stacks as stack() does in one write transaction and
    // closes it; answers the stack's key.
    uint32_t stackAndClose() const {
        TestStore store;
        if (!store->setRoot(dir.ns())) return 0;
        store->clearLoadingFlag();
        store->beginWriteTransaction();
        const uint32_t key = stack(store.get());
        store->endTransaction();
        return key;
    }
    Keys members(KRStack *s) const {
        Keys keys;
        for (int32_t i = 0; s && i < s->count(); ++i) keys.push_back(KRPhotoListPhotoAtIndex(s, i)->key());
        return keys;
    }
    Texts stackCountInColumn() const {
        return query(dir, "SELECT CASE WHEN stackData IS NULL THEN 'NULL' ELSE hex(substr(stackData, 1, 4)) END FROM SqGlobals");
    }
    DBTempDir dir;
    std::vector<uint32_t> photos;
};

// The run of a child process: 0 when `body` ended by leaving the process at once.
int inChild(const std::function<void()> &body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = -1;
    for (int i = 0; i < 3000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(StackSavingTest, AStackMadeAndClosedIsThereAtTheNextOpening) {
    StackLibrary lib;
    const uint32_t key = lib.stackAndClose();
    ASSERT_NE(key, 0u);
    EXPECT_EQ(lib.stackCountInColumn(), (Texts{"00000001"}));
    TestStore reopened;
    ASSERT_TRUE(reopened->setRoot(lib.dir.ns()));
    EXPECT_EQ(lib.stackCountInColumn(), (Texts{"00000001"}));  // read, and still there
    reopened->beginTransaction();
    ASSERT_EQ(reopened->stackCount(), 1u);
    KRStack *stack = reopened->stackForKey(key);
    ASSERT_TRUE(stack);
    const auto &p = lib.photos;
    EXPECT_EQ(lib.members(stack), (Keys{p[3], p[2], p[0]}));
    EXPECT_EQ(stack->keyPhotoKey(), p[3]);
    for (size_t i = 0; i < p.size(); ++i) {
        KRPhotoInfo *photo = reopened->photoForKey(p[i]);
        ASSERT_TRUE(photo) << i;
        const bool stacked = i != 1 && i != 4;
        EXPECT_EQ(photo->stackKey(), stacked ? key : 0u) << i;
        EXPECT_EQ(photo->stack(), stacked ? stack : nullptr) << i;
    }
    reopened->endTransaction();
}

// Opened again without a change, then closed or killed: the stacks the
// opening read are still in the column.
TEST(StackSavingTest, AnOpeningWithoutChangesKeepsTheStacks) {
    for (bool killed : {false, true}) {
        StackLibrary lib;
        const uint32_t key = lib.stackAndClose();
        ASSERT_NE(key, 0u);
        if (killed) {
            ASSERT_EQ(inChild([&] {
                TestStore idle;
                if (!idle->setRoot(lib.dir.ns())) _exit(3);
                _exit(0);  // no write, no close
            }), 0);
        } else {
            TestStore idle;
            ASSERT_TRUE(idle->setRoot(lib.dir.ns()));
        }
        TestStore reopened;
        ASSERT_TRUE(reopened->setRoot(lib.dir.ns()));
        reopened->beginTransaction();
        EXPECT_EQ(lib.members(reopened->stackForKey(key)), (Keys{lib.photos[3], lib.photos[2], lib.photos[0]})) << killed;
        reopened->endTransaction();
    }
}

// Killed after the transaction that made the stack: the stack and its
// members are there; killed inside it: neither is.
TEST(StackSavingTest, AKilledProcessLeavesTheStackWithItsTransaction) {
    for (bool committed : {true, false}) {
        StackLibrary lib;
        const int rc = inChild([&] {
            TestStore store;
            if (!store->setRoot(lib.dir.ns())) _exit(3);
            store->clearLoadingFlag();
            store->beginWriteTransaction();
            lib.stack(store.get());
            if (committed) store->endTransaction();
            _exit(0);  // no close, no save
        });
        ASSERT_EQ(rc, 0) << committed;
        TestStore reopened;
        ASSERT_TRUE(reopened->setRoot(lib.dir.ns()));
        reopened->beginTransaction();
        EXPECT_EQ(reopened->stackCount(), committed ? 1u : 0u) << committed;
        size_t stacked = 0;
        for (uint32_t key : lib.photos) stacked += reopened->photoForKey(key)->stackKey() != 0;
        EXPECT_EQ(stacked, committed ? 3u : 0u) << committed;
        reopened->endTransaction();
    }
}

// A transaction after the first one that only changes a stack (its key
// photo, or unstacking it) is in the column when the process is killed
// after it.
TEST(StackSavingTest, ALaterChangeOfAStackIsCommittedWithItsTransaction) {
    struct Case {
        const char *name;
        bool unstack;
        std::vector<size_t> members;  // indices into the photos
    };
    const Case cases[] = {{"key photo", false, {0, 3, 2}}, {"unstack", true, {}}};
    for (const Case &c : cases) {
        StackLibrary lib;
        const uint32_t key = lib.stackAndClose();
        ASSERT_NE(key, 0u);
        const int rc = inChild([&] {
            TestStore store;
            if (!store->setRoot(lib.dir.ns())) _exit(3);
            store->clearLoadingFlag();
            store->beginWriteTransaction();  // the stacks the opening took go back
            store->endTransaction();
            store->beginWriteTransaction();
            KRStack *stack = store->stackForKey(key);
            if (!stack) _exit(4);
            if (c.unstack) store->unstackPhotos(stack);
            else stack->setKeyPhoto(store->photoForKey(lib.photos[0]));
            store->endTransaction();
            _exit(0);  // no close, no save
        });
        ASSERT_EQ(rc, 0) << c.name;
        TestStore reopened;
        ASSERT_TRUE(reopened->setRoot(lib.dir.ns()));
        reopened->beginTransaction();
        Keys expected;
        for (size_t i : c.members) expected.push_back(lib.photos[i]);
        EXPECT_EQ(lib.members(reopened->stackForKey(key)), expected) << c.name;
        EXPECT_EQ(reopened->stackCount(), c.unstack ? 0u : 1u) << c.name;
        reopened->endTransaction();
    }
}

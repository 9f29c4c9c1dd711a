// Fixtures of the people tests: a store over a library with hidden photos,
// rows written and read through separate connections to the face files, and
// statements made to fail by triggers that the store does not know about.
#pragma once

#include "FaceTestSupport.h"

#include "platform/DravikCore/DVThread.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace face_test {

class PeopleLibrary : public FakeFaceLibrary {
public:
    using FakeFaceLibrary::FakeFaceLibrary;
    Ref<NSIndexSet> hiddenOrDeletedPhotoKeys() override
    {
        auto keys = NSMutableIndexSet::indexSet();
        for (uint32_t k : mHidden)
            keys->addIndex(k);
        return keys;
    }
    bool photoShownInPeople(uint32_t key, bool showUserHidden) override
    {
        ++mShownAsks[key];
        return photoExists(key) && (!mUserHidden.count(key) || showUserHidden);
    }
    Ref<NSIndexSet> photoKeysOfEvent(uint32_t eventKey) override
    {
        auto it = mEvents.find(eventKey);
        if (it == mEvents.end())
            return nullptr;
        auto keys = NSMutableIndexSet::indexSet();
        for (uint32_t k : it->second)
            keys->addIndex(k);
        return keys;
    }
    std::set<uint32_t> mHidden, mUserHidden;
    std::map<uint32_t, int> mShownAsks;  // photoShownInPeople calls by photo
    std::map<uint32_t, std::vector<uint32_t>> mEvents;
};

using TextRows = std::vector<std::vector<std::string>>;

// A connection of its own to the face files (face.db with face_blob.db as aux).
class FaceFiles {
public:
    explicit FaceFiles(const std::string &folder)
    {
        sqlite3_open((folder + "/face.db").c_str(), &mDB);
        sqlite3_busy_timeout(mDB, 5000);
        exec("attach database '" + folder + "/face_blob.db' as aux");
    }
    ~FaceFiles() { sqlite3_close(mDB); }
    int exec(const std::string &sql) { return sqlite3_exec(mDB, sql.c_str(), nullptr, nullptr, nullptr); }
    // Each row's columns as text ("NULL" for NULL).
    TextRows rows(const std::string &sql)
    {
        TextRows out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(mDB, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return {{"prepare failed: " + std::string(sqlite3_errmsg(mDB))}};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out.emplace_back();
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                auto text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                out.back().push_back(text ? text : "NULL");
            }
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string value(const std::string &sql)
    {
        TextRows r = rows(sql);
        return r.empty() || r[0].empty() ? "none" : r[0][0];
    }
    // Makes every `operation` (INSERT, UPDATE, DELETE) of a row of `table` fail.
    void failOn(const std::string &table, const std::string &operation, const std::string &schema = "main")
    {
        EXPECT_EQ(SQLITE_OK, exec("create trigger " + schema + ".fail_" + table + "_" + operation + " before " + operation + " on " + table +
             " begin select raise(abort, 'injected'); end;"));
    }
    void stopFailing(const std::string &table, const std::string &operation, const std::string &schema = "main")
    {
        exec("drop trigger " + schema + ".fail_" + table + "_" + operation + ";");
    }

private:
    sqlite3 *mDB = nullptr;
};

// A store over photos 1-9 whose rows tests write through FaceFiles and then reopen.
class PeopleStoreTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        mLibrary = std::make_unique<PeopleLibrary>(NSString::stringWithUTF8String(mFolder.str().c_str()),
                                                   std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
        mStore = openStore(*mLibrary, mFolder.str());
        ASSERT_TRUE(mStore->isOpen());
        mFiles = std::make_unique<FaceFiles>(mFolder.str());
        mFiles->exec("delete from upgrade_detect; delete from images_needing_backup; delete from faces_needing_backup;");
    }
    void TearDown() override
    {
        mFiles.reset();
        if (mStore)
            mStore->detachFromLibrary();
        mStore = nullptr;
        FaceStoreTest::TearDown();
    }
    // Writes rows from outside, then opens the store anew so that its caches read them.
    void given(const std::string &sql)
    {
        ASSERT_EQ(mFiles->exec(sql), SQLITE_OK) << sql;
        reopen();
    }
    void reopen()
    {
        mStore->detachFromLibrary();
        mStore = nullptr;
        mStore = openStore(*mLibrary, mFolder.str());
    }
    TextRows rows(const std::string &sql) { return mFiles->rows(sql); }
    std::string value(const std::string &sql) { return mFiles->value(sql); }
    std::string personName(int32_t key)
    {
        auto p = mStore->personCache()->getPersonForKey(key);
        return !p ? "no person" : p->name ? p->name->UTF8String() : "nil";
    }
    int32_t cachedFaceKey(uint32_t photo, int32_t index)
    {
        auto f = mStore->detectedFaceCache()->getDetectedFaceForImage(int32_t(photo), index);
        return f ? f->face_key : -1;
    }
    std::unique_ptr<PeopleLibrary> mLibrary;
    Ref<NewFaceDetector> mStore;
    std::unique_ptr<FaceFiles> mFiles;
};

// Collects the store's messages of one task on a thread of their own.
class FaceMessages {
public:
    explicit FaceMessages(NSInteger task) : mThread(DVThread::newThread())
    {
        mThread->start();
        mThread->addSubscriber(mOwner.get(), [this](const Ref<DVMessage> &m) {
            std::lock_guard<std::mutex> g(mLock);
            mGot.push_back(m);
        }, NewFaceDetector::messageCategory(), task);
    }
    ~FaceMessages()
    {
        mThread->removeSubscriber(mOwner.get());
        mThread->stop();
    }
    std::vector<Ref<DVMessage>> received()
    {
        EXPECT_TRUE(mThread->waitUntilIdle(10));
        std::lock_guard<std::mutex> g(mLock);
        return mGot;
    }

private:
    Ref<DVThread> mThread;
    Ref<NSObject> mOwner = makeRef<NSObject>();
    std::mutex mLock;
    std::vector<Ref<DVMessage>> mGot;
};

inline std::set<NSUInteger> indexesOf(const Ref<NSIndexSet> &set)
{
    std::set<NSUInteger> out;
    if (set)
        for (NSUInteger i : *set)
            out.insert(i);
    return out;
}

} // namespace face_test

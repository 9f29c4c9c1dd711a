// The fixture of the model tests: a fake store over a database in a private
// temporary folder, fake image services, a pinned time zone, and a listener
// of the store's change messages.
#pragma once

#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "platform/Foundation/NSTimeZone.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ChangeMessage {
    uint32_t code;
    void *object;
    uint64_t mask;
    std::thread::id thread;
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
        mRoot = fixtures::makeTempFolder();
        ASSERT_FALSE(mRoot.empty());
        setenv("HOME", mRoot.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (mRoot + "/defaults").c_str(), 1);
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        mStore = makeRef<fixtures::FakeLibraryStore>(mRoot);
        ASSERT_TRUE(mStore->opened());
        MessageReceiverInit(&mReceiver, &ModelTest::onMessage, this);
        MessageSenderAddReceiver(mStore->messageSender(), &mReceiver);
    }

    void TearDown() override {
        MessageReceiverDispose(&mReceiver);
        EXPECT_EQ(mStore->violations(), 0) << mStore->lastViolation();
        mStore = nullptr;
        fixtures::removeTree(mRoot);
    }

    static void onMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord, void *self) {
        auto *t = static_cast<ModelTest *>(self);
        std::lock_guard<std::mutex> g(t->mMessagesLock);
        t->mMessages.push_back({message, reinterpret_cast<void *>(data1),
                                data2 ? *reinterpret_cast<uint64_t *>(data2) : 0, std::this_thread::get_id()});
    }

    std::vector<ChangeMessage> messages() {
        std::lock_guard<std::mutex> g(mMessagesLock);
        return mMessages;
    }
    void clearMessages() {
        std::lock_guard<std::mutex> g(mMessagesLock);
        mMessages.clear();
    }

    // A photo with key and date, kept by the store.
    KRPhotoInfo *addPhoto(uint32_t key, double date, uint32_t eventKey = 0) {
        auto *p = new KRPhotoInfo(mStore.get(), nullptr);
        mStore->beginWriteTransaction();
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        SqPhotoInfoSetPhotoDate(p->record(), date);
        SqPhotoInfoSetIsVisible(p->record(), true);
        SqPhotoInfoSetEvent(p->record(), eventKey);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        mStore->adoptPhoto(p);
        return p;
    }

    std::string path(const std::string &rel) const { return mRoot + "/" + rel; }

    fixtures::FakeImageServices mServices;
    std::string mRoot;
    Ref<fixtures::FakeLibraryStore> mStore;
    MessageReceiver mReceiver{};
    std::mutex mMessagesLock;
    std::vector<ChangeMessage> mMessages;
};

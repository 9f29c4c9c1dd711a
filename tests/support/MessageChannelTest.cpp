#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/MessageChannel.h"

namespace {

// A listener owning a receiver, as model objects and views do. What it does
// when called is set per test.
struct Listener {
    explicit Listener(std::string n) : name(std::move(n)) {}
    std::string name;
    MessageReceiver receiver;
    std::vector<uint32_t> heard;
    std::function<void(Listener&, uint32_t, SupportWord)> onMessage;

    static void Handle(uint32_t message, SupportWord data1, SupportWord, SupportWord, void* self) {
        auto* l = static_cast<Listener*>(self);
        l->heard.push_back(message);
        if (l->log) *l->log += l->name;
        if (l->onMessage) l->onMessage(*l, message, data1);
    }
    std::string* log = nullptr;
};

constexpr uint32_t kMsgA = FourCC("msgA");
constexpr uint32_t kMsgB = FourCC("msgB");

class MessageChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(MessageSenderInit(&sender), 0);
        for (Listener* l : {&a, &b, &c}) {
            l->log = &log;
            ASSERT_EQ(MessageReceiverInit(&l->receiver, Listener::Handle, l), 0);
        }
    }
    void TearDown() override {
        for (Listener* l : {&a, &b, &c}) MessageReceiverDispose(&l->receiver);
        MessageSenderDispose(&sender);
    }
    void LinkAll() {
        for (Listener* l : {&a, &b, &c}) ASSERT_EQ(MessageSenderAddReceiver(&sender, &l->receiver), 0);
    }
    void Send(uint32_t message = kMsgA) { MessageSenderSend(&sender, message, 0, 0, 0); }

    MessageSender sender;
    std::string log;
    Listener a{"A"};
    Listener b{"B"};
    Listener c{"C"};
};

}  // namespace

TEST_F(MessageChannelTest, BroadcastReachesLastLinkedFirst) {
    Send();
    EXPECT_EQ(sender.modificationCount, 0u);
    EXPECT_EQ(sender.sendCount, 0u);
    LinkAll();
    Send();
    EXPECT_EQ(log, "CBA");
}

TEST_F(MessageChannelTest, DataWordsCarryFullPointers) {
    LinkAll();
    SupportWord seen[3] = {};
    static SupportWord* out;
    out = seen;
    MessageReceiver r;
    MessageReceiverInit(&r, [](uint32_t, SupportWord d1, SupportWord d2, SupportWord d3, void*) {
        out[0] = d1, out[1] = d2, out[2] = d3;
    }, nullptr);
    MessageSenderAddReceiver(&sender, &r);
    uint64_t mask = 0;
    MessageSenderSend(&sender, kMsgPhotosChanged, reinterpret_cast<SupportWord>(this),
                      reinterpret_cast<SupportWord>(&mask), 0);
    EXPECT_EQ(seen[0], reinterpret_cast<SupportWord>(this));
    EXPECT_EQ(seen[1], reinterpret_cast<SupportWord>(&mask));
    MessageReceiverDispose(&r);
}

// Re-entry during a broadcast: what a handler does, and what the running and
// the next broadcast then deliver.
struct ReentryCase {
    const char* name;
    std::function<void(MessageChannelTest*, MessageSender&, Listener& a, Listener& b, Listener& c)> arrange;
    const char* firstBroadcast;
    const char* secondBroadcast;
    int entriesAfter;
};

class MessageReentryTest : public MessageChannelTest, public ::testing::WithParamInterface<ReentryCase> {};

TEST_P(MessageReentryTest, HandlersChangingTheListDuringABroadcast) {
    LinkAll();
    GetParam().arrange(this, sender, a, b, c);
    Send();
    EXPECT_EQ(log, GetParam().firstBroadcast);
    EXPECT_EQ(sender.sendCount, 0u);
    EXPECT_EQ(int(sender.receivers.itemCount), GetParam().entriesAfter);
    for (uint32_t i = 1; i <= sender.receivers.itemCount; i++)
        EXPECT_FALSE(static_cast<MessageReceiverEntry*>(ArrayGetItemPtr(&sender.receivers, i))->removed);
    // The two sides stay in step: a receiver lists the sender exactly while the sender lists it.
    for (Listener* l : {&a, &b, &c})
        if (l->receiver.magic != 0) {  // disposed receivers are zeroed
            EXPECT_EQ(l->receiver.senders.itemCount, MessageSenderHasReceiver(&sender, &l->receiver) ? 1u : 0u);
        }
    log.clear();
    for (Listener* l : {&a, &b, &c}) l->onMessage = nullptr;
    Send();
    EXPECT_EQ(log, GetParam().secondBroadcast);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageReentryTest,
    ::testing::Values(
        ReentryCase{"RemovesItself",
                    [](MessageChannelTest*, MessageSender& s, Listener&, Listener& b, Listener&) {
                        b.onMessage = [&s](Listener& self, uint32_t, SupportWord) {
                            MessageSenderRemoveReceiver(&s, &self.receiver);
                        };
                    },
                    "CBA", "CA", 2},
        ReentryCase{"RemovesOneNotYetCalled",
                    [](MessageChannelTest*, MessageSender& s, Listener& a, Listener&, Listener& c) {
                        c.onMessage = [&s, &a](Listener&, uint32_t, SupportWord) {
                            MessageSenderRemoveReceiver(&s, &a.receiver);
                        };
                    },
                    "CB", "CB", 2},
        ReentryCase{"DisposesAnotherReceiver",
                    [](MessageChannelTest*, MessageSender&, Listener& a, Listener&, Listener& c) {
                        c.onMessage = [&a](Listener&, uint32_t, SupportWord) {
                            MessageReceiverDispose(&a.receiver);
                        };
                    },
                    "CB", "CB", 2},
        ReentryCase{"RemovesAndReAddsItself",
                    [](MessageChannelTest*, MessageSender& s, Listener&, Listener& b, Listener&) {
                        b.onMessage = [&s](Listener& self, uint32_t, SupportWord) {
                            MessageSenderRemoveReceiver(&s, &self.receiver);
                            MessageSenderAddReceiver(&s, &self.receiver);
                        };
                    },
                    "CBA", "CBA", 3},
        ReentryCase{"LinksANewReceiver",
                    [](MessageChannelTest*, MessageSender& s, Listener& a, Listener&, Listener& c) {
                        MessageSenderRemoveReceiver(&s, &a.receiver);
                        c.onMessage = [&s, &a](Listener&, uint32_t, SupportWord) {
                            MessageSenderAddReceiver(&s, &a.receiver);
                        };
                    },
                    "CB", "ACB", 3},
        ReentryCase{"NestedSendAfterRemovingItself",
                    [](MessageChannelTest*, MessageSender& s, Listener&, Listener&, Listener& c) {
                        c.onMessage = [&s](Listener& self, uint32_t message, SupportWord) {
                            if (message != kMsgA) return;
                            MessageSenderRemoveReceiver(&s, &self.receiver);
                            MessageSenderSend(&s, kMsgB, 0, 0, 0);  // nested: C not called
                        };
                    },
                    "CBAB"
                    "A",
                    "BA", 2},
        ReentryCase{"DisposeOfTheSenderInsideItsHandlerIsIgnored",
                    [](MessageChannelTest*, MessageSender& s, Listener&, Listener& b, Listener&) {
                        b.onMessage = [&s](Listener&, uint32_t, SupportWord) { MessageSenderDispose(&s); };
                    },
                    "CBA", "CBA", 3}),
    [](const ::testing::TestParamInfo<ReentryCase>& info) { return std::string(info.param.name); });

TEST_F(MessageChannelTest, SenderDisposeSendsDiedAndCutsEveryLink) {
    LinkAll();
    MessageReceiverDisable(&b.receiver);
    SupportWord diedData = 0;
    a.onMessage = [&diedData](Listener&, uint32_t message, SupportWord d1) {
        if (message == kMsgDied) diedData = d1;
    };
    MessageSender* address = &sender;
    MessageSenderDispose(&sender);
    EXPECT_EQ(log, "CA");  // the disabled receiver does not hear it
    EXPECT_EQ(diedData, reinterpret_cast<SupportWord>(address));
    EXPECT_EQ(sender.magic, 0u);
    for (Listener* l : {&a, &b, &c}) EXPECT_EQ(l->receiver.senders.itemCount, 0u) << l->name;
    log.clear();
    Send();  // disposed: nothing
    EXPECT_EQ(log, "");
}

TEST_F(MessageChannelTest, DiedHandlerMayDisposeItsReceiver) {
    LinkAll();
    b.onMessage = [](Listener& self, uint32_t message, SupportWord) {
        if (message == kMsgDied) MessageReceiverDispose(&self.receiver);
    };
    MessageSenderDispose(&sender);
    EXPECT_EQ(log, "CBA");
    EXPECT_EQ(b.receiver.magic, 0u);
    EXPECT_EQ(a.receiver.senders.itemCount, 0u);
}

TEST_F(MessageChannelTest, DisableIsCountedAndEnableReportsWhenItReachesZero) {
    LinkAll();
    MessageReceiverDisable(&a.receiver);
    MessageReceiverDisable(&a.receiver);
    EXPECT_FALSE(MessageReceiverEnable(&a.receiver));
    Send();
    EXPECT_EQ(log, "CB");
    EXPECT_TRUE(MessageReceiverEnable(&a.receiver));
    EXPECT_TRUE(MessageReceiverEnable(&a.receiver));  // already 0
    EXPECT_TRUE(MessageReceiverIsEnabled(&a.receiver));
    log.clear();
    Send();
    EXPECT_EQ(log, "CBA");
}

TEST_F(MessageChannelTest, LinkingTwiceKeepsOneEntryAndUnlinkedRemoveIsRefused) {
    EXPECT_EQ(MessageSenderAddReceiver(&sender, &a.receiver), 0);
    EXPECT_EQ(MessageSenderAddReceiver(&sender, &a.receiver), 0);
    EXPECT_EQ(sender.receivers.itemCount, 1u);
    EXPECT_EQ(a.receiver.senders.itemCount, 1u);
    uint32_t modifications = sender.modificationCount;
    EXPECT_EQ(MessageSenderRemoveReceiver(&sender, &b.receiver), supParamErr);
    EXPECT_EQ(sender.modificationCount, modifications);
    EXPECT_TRUE(MessageSenderHasReceiver(&sender, &a.receiver));
    EXPECT_EQ(MessageSenderRemoveReceiver(&sender, &a.receiver), 0);
    EXPECT_FALSE(MessageSenderHasReceiver(&sender, &a.receiver));
}

TEST_F(MessageChannelTest, InvalidRecordsAreRefused) {
    MessageReceiver noHandler;
    MessageReceiverInit(&noHandler, nullptr, nullptr);
    EXPECT_EQ(MessageSenderAddReceiver(&sender, &noHandler), supParamErr);
    EXPECT_EQ(MessageSenderAddReceiver(nullptr, &a.receiver), supParamErr);
    EXPECT_FALSE(MessageReceiverEnable(&noHandler));
    EXPECT_EQ(MessageSenderInit(nullptr), supParamErr);
    ArrayDispose(&noHandler.senders);
}

TEST_F(MessageChannelTest, ReceiverDisposeZeroesItAndUnlinksEverySender) {
    MessageSender second;
    MessageSenderInit(&second);
    LinkAll();
    MessageSenderAddReceiver(&second, &b.receiver);
    MessageReceiverDispose(&b.receiver);
    MessageReceiver zero{};
    EXPECT_EQ(std::memcmp(&b.receiver, &zero, sizeof zero), 0);
    EXPECT_EQ(second.receivers.itemCount, 0u);
    Send();
    EXPECT_EQ(log, "CA");
    MessageSenderDispose(&second);
}

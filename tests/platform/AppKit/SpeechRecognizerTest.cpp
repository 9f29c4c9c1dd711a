// The speech recognizer: only the phrases of its command list, said while it
// listens, reach its delegate; nothing is heard from another thread, and a
// delegate that has gone is not told.
#include "KitTestSupport.h"

#include "platform/AppKit/NSSpeechRecognizer.h"

#include <string>
#include <thread>
#include <vector>

using namespace krtest;

namespace {

class HeardCommands : public NSObject, public NSSpeechRecognizerDelegate {
    KR_DECLARE_CLASS(HeardCommands, NSObject)
public:
    HeardCommands() = default;
    void speechRecognizer(NSSpeechRecognizer *sender, const Ref<NSString> &command) override
    {
        senders.push_back(sender);
        heard.push_back(command ? command->UTF8String() : "(nil)");
    }
    std::vector<NSSpeechRecognizer *> senders;
    std::vector<std::string> heard;
};
KR_DEFINE_CLASS(HeardCommands, NSObject)

Ref<NSArray> commandList() { return NSArray::arrayWithObjects("Next"_ns, "Three Stars"_ns); }

class SpeechRecognizerTest : public KitTest {};

TEST_F(SpeechRecognizerTest, OnlyACommandOfTheListSaidWhileListeningReachesTheDelegate)
{
    const struct {
        bool listening;
        bool withCommands;
        const char *said;
        bool recognized;
    } cases[] = {
        {true, true, "Next", true},          {true, true, "Three Stars", true},
        {true, true, "three stars", false},  {true, true, "Three Stars ", false},
        {true, true, "Previous", false},     {true, true, "", false},
        {false, true, "Next", false},        {true, false, "Next", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string("\"") + k.said + "\"" + (k.listening ? " listening" : " not listening") +
                     (k.withCommands ? "" : " without commands"));
        auto recognizer = makeRef<NSSpeechRecognizer>();
        auto delegate = makeRef<HeardCommands>();
        recognizer->setDelegate(delegate.get());
        if (k.withCommands)
            recognizer->setCommands(commandList());
        if (k.listening)
            recognizer->startListening();
        EXPECT_EQ(recognizer->heardPhrase(NSString::stringWithUTF8String(k.said)), k.recognized);
        if (k.recognized) {
            ASSERT_EQ(delegate->heard, std::vector<std::string>{k.said});
            EXPECT_EQ(delegate->senders[0], recognizer.get());
        } else {
            EXPECT_TRUE(delegate->heard.empty());
        }
    }
}

TEST_F(SpeechRecognizerTest, StoppingEndsTheListeningAndTheListIsACopy)
{
    auto recognizer = makeRef<NSSpeechRecognizer>();
    auto delegate = makeRef<HeardCommands>();
    recognizer->setDelegate(delegate.get());
    auto list = NSMutableArray::arrayWithArray(commandList());
    recognizer->setCommands(list);
    list->addObject("Previous"_ns);  // changes after the hand-over are not the recognizer's
    recognizer->startListening();
    EXPECT_TRUE(recognizer->isListening());
    EXPECT_FALSE(recognizer->heardPhrase("Previous"_ns));
    EXPECT_TRUE(recognizer->heardPhrase("Next"_ns));
    recognizer->stopListening();
    EXPECT_FALSE(recognizer->isListening());
    EXPECT_FALSE(recognizer->heardPhrase("Next"_ns));
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"Next"});
    EXPECT_EQ(recognizer->commands()->count(), 2u);
    EXPECT_EQ(recognizer->heardPhrase(nullptr), false);
}

TEST_F(SpeechRecognizerTest, NothingIsHeardOffTheMainThreadOrByADelegateThatHasGone)
{
    auto recognizer = makeRef<NSSpeechRecognizer>();
    auto delegate = makeRef<HeardCommands>();
    recognizer->setDelegate(delegate.get());
    recognizer->setCommands(commandList());
    recognizer->startListening();
    bool offMain = true;
    std::thread other([&] { offMain = recognizer->heardPhrase("Next"_ns); });
    other.join();
    EXPECT_FALSE(offMain);
    EXPECT_TRUE(delegate->heard.empty());

    delegate = nullptr;
    EXPECT_EQ(recognizer->delegate(), nullptr);
    EXPECT_TRUE(recognizer->heardPhrase("Next"_ns)) << "still recognized, told to nobody";
}

}  // namespace

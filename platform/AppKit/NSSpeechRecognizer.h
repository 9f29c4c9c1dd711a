// NSSpeechRecognizer: spoken commands. While it listens, the recognizer
// waits for one of the phrases of its command list and tells its delegate
// which one was said (speechRecognizer:didRecognizeCommand:), on the main
// thread. Phrases outside the list, and anything said while it does not
// listen, are not reported.
//
// This platform has no speech engine: no microphone is listened to, so
// nothing is heard unless a speech source hands the recognizer the words it
// heard (heardPhrase); a program without one simply never hears a command.
#pragma once

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

class NSSpeechRecognizer;

// The delegate's message (adopt by deriving).
class NSSpeechRecognizerDelegate {
public:
    virtual ~NSSpeechRecognizerDelegate() = default;
    // One of the recognizer's commands was said.
    virtual void speechRecognizer(NSSpeechRecognizer *, const Ref<NSString> &) {}
};

class NSSpeechRecognizer : public NSObject {
    KR_DECLARE_CLASS(NSSpeechRecognizer, NSObject)
public:
    NSSpeechRecognizer() = default;

    // The phrases listened for (strings; the recognizer keeps a copy).
    Ref<NSArray> commands() const { return mCommands; }
    void setCommands(const Ref<NSArray> &commands);
    // Not retained; nil once it is gone.
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }
    void startListening() { mListening = true; }
    void stopListening() { mListening = false; }
    bool isListening() const { return mListening; }

    // The speech source's entry: words were heard. While listening, a phrase
    // equal to one of the commands (literal equality) is recognized and goes
    // to the delegate, when there is one; YES when it was recognized. Main
    // thread only: a call from another thread is refused (NO).
    bool heardPhrase(const Ref<NSString> &phrase);

private:
    Ref<NSArray> mCommands;
    KRWeak<NSObject> mDelegate;
    bool mListening = false;
};

#include "platform/AppKit/NSSpeechRecognizer.h"

#include "platform/AppKit/NSApplication.h"

KR_DEFINE_CLASS(NSSpeechRecognizer, NSObject)

void NSSpeechRecognizer::setCommands(const Ref<NSArray> &commands)
{
    mCommands = commands ? NSArray::arrayWithArray(commands) : nullptr;
}

bool NSSpeechRecognizer::heardPhrase(const Ref<NSString> &phrase)
{
    if (!KRCheckMainThread("NSSpeechRecognizer heardPhrase") || !mListening || !phrase || !mCommands)
        return false;
    for (const id &entry : *mCommands) {
        auto *command = kr_cast<NSString>(entry.get());
        if (!command || !command->isEqualToString(phrase))
            continue;
        Ref<NSSpeechRecognizer> keep(this);  // the delegate may let the recognizer go
        if (auto *delegate = dynamic_cast<NSSpeechRecognizerDelegate *>(mDelegate.get()))
            delegate->speechRecognizer(this, Ref<NSString>(command));
        return true;
    }
    return false;
}

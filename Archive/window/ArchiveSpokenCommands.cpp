// The commands the library window answers as a speech recognizer's
// delegate.
#include "Archive/window/ArchiveController.h"

#include <array>
#include <string>

namespace {

struct SpokenCommand {
    const char *words;
    void (*run)(ArchiveController &, NSSpeechRecognizer *recognizer);
};

const std::array<SpokenCommand, 12> kSpokenCommands{{
    {"Previous", [](ArchiveController &w, NSSpeechRecognizer *r) { w.previousImage(id(r)); }},
    {"Next", [](ArchiveController &w, NSSpeechRecognizer *r) { w.nextImage(id(r)); }},
    {"No Stars", [](ArchiveController &w, NSSpeechRecognizer *) { w.setRankForSelection(0); }},
    {"One Star", [](ArchiveController &w, NSSpeechRecognizer *) { w.setRankForSelection(1); }},
    {"Two Stars", [](ArchiveController &w, NSSpeechRecognizer *) { w.setRankForSelection(2); }},
    {"Three Stars", [](ArchiveController &w, NSSpeechRecognizer *) { w.setRankForSelection(3); }},
    {"Four Stars", [](ArchiveController &w, NSSpeechRecognizer *) { w.setRankForSelection(4); }},
    {"Five Stars", [](ArchiveController &w, NSSpeechRecognizer *) { w.setRankForSelection(5); }},
    {"Keyword Family", [](ArchiveController &w, NSSpeechRecognizer *) { w.assignKeywordForZentaScript("Family"_ns); }},
    {"Keyword Friend", [](ArchiveController &w, NSSpeechRecognizer *) { w.assignKeywordForZentaScript("Friend"_ns); }},
    {"Keyword Vacation", [](ArchiveController &w, NSSpeechRecognizer *) { w.assignKeywordForZentaScript("Vacation"_ns); }},
    {"Keyword Favorite", [](ArchiveController &w, NSSpeechRecognizer *) { w.assignKeywordForZentaScript("Favorite"_ns); }},
}};

}  // namespace

void ArchiveController::speechRecognizer(NSSpeechRecognizer *recognizer, const Ref<NSString> &command)
{
    if (!command)
        return;
    const std::string words = command->UTF8String();
    for (const SpokenCommand &spoken : kSpokenCommands)
        if (words == spoken.words) {
            spoken.run(*this, recognizer);
            return;
        }
}

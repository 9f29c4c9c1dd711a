// A publishing host that answers with the test's library documents and
// window controller, and records the preference windows opened and the mails
// handed to the mail program. Installed for its lifetime.
#pragma once

#include "Publish/Albums/PublishHost.h"

#include <string>
#include <utility>
#include <vector>

class FakePublishHost : public PublishHost {
public:
    FakePublishHost() { PublishSetHost(this); }
    ~FakePublishHost() override { PublishSetHost(nullptr); }
    FakePublishHost(const FakePublishHost &) = delete;
    FakePublishHost &operator=(const FakePublishHost &) = delete;

    DBDocument *archiveDocument() override { return archive; }
    DBDocument *currentDocument() override { return current; }
    ArchiveController *libraryWindowController(DBDocument *document) override {
        asked.push_back(document);
        return document && document == windowDocument ? controller : nullptr;
    }
    void showPreferencePanel() override { ++preferencePanels; }
    void composeEmailWithSubject(const Ref<NSString> &subject, const Ref<NSString> &body) override {
        mails.push_back({subject ? subject->UTF8String() : "(nil)", body ? body->UTF8String() : "(nil)"});
    }

    DBDocument *archive = nullptr, *current = nullptr;
    // The document whose library window the controller is.
    DBDocument *windowDocument = nullptr;
    ArchiveController *controller = nullptr;
    std::vector<DBDocument *> asked;
    int preferencePanels = 0;
    std::vector<std::pair<std::string, std::string>> mails;
};

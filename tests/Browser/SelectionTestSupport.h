// Shared pieces of the selection and keyboard tests: a window controller
// that counts what the grid tells it and what it is asked, and a detail
// window controller that answers by name.
#pragma once

#include "tests/Browser/FakeArchiveHost.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSMenu.h"

#include <string>
#include <vector>

namespace seltest {

struct CountingController : pvtest::FakeArchiveHost {
    int selectionChangedCount = 0, updateStatusCount = 0, findCount = 0;
    std::vector<std::string> validated, performed;
    bool valid = true;

    void toggleShowFilmRolls(const id &) override { performed.push_back("toggleShowFilmRolls:"); }
    void selectionChanged() override { ++selectionChangedCount; }
    void updateStatus() override { ++updateStatusCount; }
    bool validateMenuItem(NSMenuItem *item) override {
        validated.push_back(item ? std::string(item->action().name()) : std::string());
        return valid;
    }
    void editImageFullScreen(const id &) override { performed.push_back("editImageFullScreen:"); }
    void editImageUsingPreference(const id &) override { performed.push_back("editImageUsingPreference:"); }
    void find(const id &) override { ++findCount; }
};

}  // namespace seltest

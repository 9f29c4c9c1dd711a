// The window controller's application side: installed and taken away, and
// the store registry and launch state it answers from.
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/Foundation/NSData.h"
#include "DB/DBServices.h"


#include <gtest/gtest.h>

namespace {
struct NoWindow : ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return nullptr; }
};
}  // namespace

TEST(ArchiveControllerHostTest, TheApplicationSideIsInstalledAndRemoved) {
    EXPECT_EQ(ArchiveControllerGetApplication(), nullptr);
    NoWindow application;
    ArchiveControllerSetApplication(&application);
    EXPECT_EQ(ArchiveControllerGetApplication(), &application);
    EXPECT_EQ(ArchiveControllerGetApplication()->archiveController(), nullptr);
    ArchiveControllerSetApplication(nullptr);
    EXPECT_EQ(ArchiveControllerGetApplication(), nullptr);
}

TEST(ArchiveControllerHostTest, LibrariesByKeyComeFromTheStoreRegistry) {
    for (uint32_t key : {0u, 0x80000000u, 0xffffffffu}) {
        EXPECT_EQ(ArchiveControllerApplication::dbWithKey(key), DBApplication::dbWithKey(key)) << key;
        EXPECT_EQ(ArchiveControllerApplication::dbWithKey(key), nullptr) << key;
    }
    EXPECT_FALSE(ArchiveControllerApplication::finishedLaunching());  // no application host: not launched
}

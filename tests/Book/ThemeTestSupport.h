// Tests over theme folders they lay out themselves: the test home set again
// and emptied before each test, the theme catalogue forgotten before and after.
#pragma once

#include "BookTestSupport.h"

#include "Book/Theme/KRTemplate.h"

#include <gtest/gtest.h>

namespace booktest {

class ThemeFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
    }
    void TearDown() override { KRTemplate::_resetCatalogue(); }
};

}  // namespace booktest

// The library window resized (its grow box, or the window system): the mode
// shown fills the window's main area at the new size, in every mode, and
// again when the window comes back to its old size.
#include "LibraryWindowInstall.h"

#include "platform/AppKit/NSWindow.h"

#include <functional>

namespace {

class WindowResizeInstallTest : public app_test::LibraryWindowInstallTest {};

void expectTheModeFillsTheMainArea(ArchiveController *c)
{
    NSView *parent = c->currentDisplay()->parentView();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->superview(), c->mainArea());
    const NSRect area = c->mainArea()->bounds();
    EXPECT_EQ(parent->frame().size.width, area.size.width);
    EXPECT_EQ(parent->frame().size.height, area.size.height);
}

TEST_F(WindowResizeInstallTest, TheModeShownFillsTheMainAreaAfterTheWindowIsResized)
{
    app_test::inOrganizeView(this, "Resized", 6, [&](ArchiveController *c) {
        const struct {
            const char *name;
            std::function<void()> enter;
        } modes[] = {
            {"photos", [&] { c->switchToOrganizeView(); }},
            {"events", [&] { c->switchToEventView(); }},
            {"people", [&] { c->switchToPeopleView(); }},
            {"edit",
             [&] {
                 c->switchToOrganizeView();
                 c->selectAll(nullptr);
                 c->switchToEditView();
             }},
        };
        NSWindow *window = c->mainArea()->window();
        ASSERT_NE(window, nullptr);
        const NSRect before = window->frame();
        for (const auto &mode : modes) {
            SCOPED_TRACE(mode.name);
            mode.enter();
            KRVirtualScreen::drain();
            ASSERT_NE(c->currentDisplay(), nullptr);
            const NSSize shown = c->mainArea()->bounds().size;
            window->setFrame(NSMakeRect(before.origin.x, before.origin.y - 90, before.size.width + 140,
                                        before.size.height + 90),
                             true);
            KRVirtualScreen::drain();
            EXPECT_EQ(c->mainArea()->bounds().size.width, shown.width + 140);
            EXPECT_EQ(c->mainArea()->bounds().size.height, shown.height + 90);
            expectTheModeFillsTheMainArea(c);
            window->setFrame(before, true);
            KRVirtualScreen::drain();
            expectTheModeFillsTheMainArea(c);
        }
    });
}

}  // namespace

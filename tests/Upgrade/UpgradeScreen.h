// A virtual screen for the tests of dialogs: the program's texts in English,
// a fresh application object, and the visible buttons found by title.
#pragma once

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSBundle.h"

#include <functional>
#include <memory>
#include <string>

// The visible button with a title, in any window.
inline NSButton *upgradeScreenButton(const std::string &title)
{
    std::function<NSButton *(NSView *)> search = [&](NSView *v) -> NSButton * {
        if (auto *b = kr_cast<NSButton>(v); b && !v->isHiddenOrHasHiddenAncestor() && b->title() &&
                                            b->title()->isEqualToString(NSSTR(title)))
            return b;
        for (auto &sub : v->subviewList())
            if (NSButton *found = search(sub.get()))
                return found;
        return nullptr;
    };
    Ref<NSArray> windows = NSApp->windows();
    for (const id &w : *windows)
        if (auto *window = kr_cast<NSWindow>(w.get()); window && window->isVisible())
            if (NSButton *b = search(window->frameView()))
                return b;
    return nullptr;
}

// Sets up a 1024 by 768 screen with the program's resources; answers it.
inline KRVirtualScreen *upgradeScreenSetUp()
{
    NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
    NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
    NSApplication::sharedApplication();
    return KRVirtualScreen::current();
}

inline void upgradeScreenTearDown()
{
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    NSBundle::setMainResourcesPath(nullptr);
    NSBundle::setPreferredLanguages(nullptr);
}

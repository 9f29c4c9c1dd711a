// Pieces the import views share.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSFont.h"

#include <cstddef>
#include <utility>
#include <vector>

// An empty label in the small system font.
inline Ref<NSTextField> KRImportSmallLabel(NSRect frame)
{
    Ref<NSTextField> field = NSTextField::labelWithString(""_ns);
    field->setFrame(frame);
    field->setFont(NSFont::systemFontOfSize(NSFont::smallSystemFontSize()));
    return field;
}

// Observes each notice of `notices` with the member of `view` beside it, and
// the application's will-terminate notice by setting `quitting`; the tokens
// go into `observers`.
template <class View, size_t N>
void KRImportObserveNotices(View *view, const std::pair<const char *, void (View::*)(NSNotification *)> (&notices)[N],
                            bool &quitting, std::vector<id> &observers)
{
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const auto &notice : notices) {
        auto handler = notice.second;
        observers.push_back(center->addObserverForName(NSString::stringWithUTF8String(notice.first), nullptr,
                                                       [view, handler](NSNotification *n) { (view->*handler)(n); }));
    }
    observers.push_back(center->addObserverForName(Ref<NSString>(NSApplicationWillTerminateNotification), nullptr,
                                                   [&quitting](NSNotification *) { quitting = true; }));
}

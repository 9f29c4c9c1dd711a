// The layout "PeopleView_Naming": the naming view as the document of a
// scroll view over a strip with the done button (the naming mode's root
// view), and the naming controller that fills the view.
#include "People/grid/KRPeopleNamingView.h"
#include "People/mode/KRPeopleNaming.h"
#include "People/mode/KRPeopleViewController.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "Utils/StringUtil.h"

namespace {

constexpr NSRect kArea{{0, 0}, {700, 500}};
constexpr CGFloat kStripHeight = 40;
constexpr NSRect kDoneButton{{610, 8}, {80, 24}};

}  // namespace

void KRBuildPeopleViewNamingLayout(KRPeopleViewController *o) {
    auto root = makeRef<NSView>(kArea);
    root->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto scroll = makeRef<NSScrollView>(
        NSMakeRect(0, kStripHeight, kArea.size.width, kArea.size.height - kStripHeight));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSSize inside = scroll->contentSize();
    auto naming = makeRef<KRPeopleNamingView>(NSMakeRect(0, 0, inside.width, inside.height));
    naming->setAutoresizingMask(NSViewWidthSizable);
    scroll->setDocumentView(naming);
    root->addSubview(scroll);

    auto controller = makeRef<KRPeopleNaming>();
    controller->setNamingView(naming.get());
    controller->setPeopleViewController(o);
    auto done = makeRef<NSButton>(kDoneButton);
    done->setTitle(StringUtil::localizedString("DoneButtonLabel"_ns));
    done->setAutoresizingMask(NSViewMinXMargin | NSViewMaxYMargin);
    done->setTarget(controller.get());
    done->setAction(SEL("doneAction:"));
    root->addSubview(done);

    o->_namingRootView = root;
    o->_namingMainView = naming;
    o->_peopleNamingController = controller;
}

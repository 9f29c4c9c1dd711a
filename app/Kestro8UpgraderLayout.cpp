// The window layout "Kestro8Upgrader": a white window with a picture at the
// left, the title and description at the right, the progress bar under
// them, and the bottom bar with the choose-library, Quit and Continue
// buttons.
#include "app/Kestro8UpgradeController.h"

#include "platform/AppKit/NSApplication.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"

namespace {

struct Frame {
    CGFloat x, y, w, h;
};

// Positions in the content view (origin at the bottom left).
constexpr Frame kWindowSize{0, 0, 600, 330};
constexpr Frame kImage{20, 110, 128, 128};
constexpr Frame kTitle{170, 250, 410, 40};
constexpr Frame kDescription{170, 120, 410, 120};
constexpr Frame kProgress{170, 90, 410, 20};
constexpr Frame kBottom{0, 0, 600, 60};
constexpr Frame kChoose{20, 14, 180, 32};
constexpr Frame kQuit{380, 14, 100, 32};
constexpr Frame kContinue{490, 14, 100, 32};

NSRect rect(const Frame &f) { return NSMakeRect(f.x, f.y, f.w, f.h); }

Ref<NSButton> button(const Frame &f, Kestro8UpgradeController *owner, const char *action)
{
    auto b = makeRef<NSButton>(rect(f));
    b->setTarget(owner);
    b->setAction(SEL(action));
    return b;
}

// A label whose text wraps onto as many lines as its frame holds (the
// description carries the library's whole path).
Ref<NSTextField> label(const Frame &f)
{
    Ref<NSTextField> field = NSTextField::labelWithString(""_ns);
    field->setFrame(rect(f));
    field->cell()->setWraps(true);
    field->cell()->setLineBreakMode(NSLineBreakByWordWrapping);
    return field;
}

// The picture: a photo print (sky, sun, two hills) on a white card.
struct Shape {
    Frame where;
    float r, g, b;
    bool oval;
};
constexpr Shape kPicture[] = {
    {{4, 14, 120, 100}, 0.80f, 0.80f, 0.80f, false},  // the card's edge
    {{6, 16, 116, 96}, 1.00f, 1.00f, 1.00f, false},   // the card
    {{14, 24, 100, 80}, 0.55f, 0.75f, 0.95f, false},  // the sky
    {{78, 70, 22, 22}, 1.00f, 0.82f, 0.25f, true},    // the sun
    {{0, -10, 84, 64}, 0.35f, 0.62f, 0.32f, true},    // the far hill
    {{44, -24, 100, 70}, 0.25f, 0.50f, 0.25f, true},  // the near hill
};

Ref<NSImage> picture()
{
    Ref<NSImage> image = NSImage::imageWithSize(NSMakeSize(kImage.w, kImage.h));
    image->lockFocus();
    for (const Shape &shape : kPicture) {
        NSColor::colorWithDeviceRed(shape.r, shape.g, shape.b, 1.0)->setFill();
        const NSRect r = rect(shape.where);
        if (!shape.oval) {
            NSBezierPath::fillRect(r);
            continue;
        }
        // The hills stay inside the photo.
        NSBezierPath::bezierPathWithRect(NSMakeRect(14, 24, 100, 80))->addClip();
        NSBezierPath::bezierPathWithOvalInRect(r)->fill();
    }
    image->unlockFocus();
    return image;
}

}  // namespace

void KRBuildKestro8UpgraderLayout(Kestro8UpgradeController *owner)
{
    auto window = makeRef<NSWindow>(rect(kWindowSize), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSView *content = window->contentView();

    owner->mImageView = makeRef<NSImageView>(rect(kImage));
    owner->mImageView->setImage(picture());
    owner->mTitle = label(kTitle);
    owner->mTitle->setFont(NSFont::boldSystemFontOfSize(16));
    owner->mDescription = label(kDescription);
    owner->mProgressIndicator = makeRef<NSProgressIndicator>(rect(kProgress));
    owner->mProgressIndicator->setHidden(true);
    owner->mBottomView = makeRef<Kestro8BottomWindowView>(rect(kBottom));
    owner->mChooseLibraryButton = button(kChoose, owner, "chooseLibrary:");
    owner->mChooseLibraryButton->setTitle(StringUtil::localizedString("Kestro8UpgraderChooseLibrary"_ns));
    owner->mLeftButton = button(kQuit, owner, "leftButtonClicked:");
    owner->mRightButton = button(kContinue, owner, "rightButtonClicked:");
    owner->mRightButton->setKeyEquivalent("\r"_ns);  // the default button

    for (NSView *view : {static_cast<NSView *>(owner->mImageView.get()), static_cast<NSView *>(owner->mTitle.get()),
                         static_cast<NSView *>(owner->mDescription.get()),
                         static_cast<NSView *>(owner->mProgressIndicator.get()),
                         static_cast<NSView *>(owner->mBottomView.get())})
        content->addSubview(Ref<NSView>(view));
    for (NSButton *b : {owner->mChooseLibraryButton.get(), owner->mLeftButton.get(), owner->mRightButton.get()})
        owner->mBottomView->addSubview(Ref<NSView>(b));

    owner->mWindow = window;
    window->setTitle(StringUtil::localizedString("AppName"_ns));
    NSApplication::sharedApplication()->setMainInterfaceWindow(window.get());
    owner->awakeFromNib();
}

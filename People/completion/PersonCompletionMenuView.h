// PersonCompletionMenuView: the custom view of a menu item that stands for
// one person (its represented object answers a name and a face key: a
// PersonCompletionItem or a KRPerson). It draws the person the way the
// completion rows do, on the light pop-up look: the face thumbnail, the name
// and the address, with the pop-up highlight while the item is highlighted.
// A release over it ends the menu's tracking and sends the item's action
// with the item.
#pragma once

#include "People/completion/PersonCompletionMenuCell.h"

#include "DB/ImageDB.h"

#include "platform/AppKit/NSView.h"

class PersonCompletionMenuView : public NSView {
    KR_DECLARE_CLASS(PersonCompletionMenuView, NSView)
public:
    PersonCompletionMenuView() = default;
    explicit PersonCompletionMenuView(NSRect frame) : NSView(frame) {}

    // Made on the first draw from the menu item's represented object when
    // none is set.
    PersonCompletionMenuCell *cell() const { return _cell.get(); }
    void setCell(const Ref<PersonCompletionMenuCell> &cell) { _cell = cell; }
    // The library whose faces give the thumbnail.
    ImageDB *db() const { return _db.get(); }
    void setDb(ImageDB *db) { _db = db; }

    void drawRect(NSRect dirtyRect) override;
    void mouseUp(NSEvent *event) override;
    // A new view; nothing of this one is copied.
    id copyWithZone(void *zone) const override;

private:
    Ref<PersonCompletionMenuCell> _cell;
    Ref<ImageDB> _db;
};

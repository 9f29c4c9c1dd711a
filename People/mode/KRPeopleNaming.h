// KRPeopleNaming: the controller of the people mode's naming view. It fills
// the view with the unnamed persons of some events (or of the library),
// counts the faces shown for the status line, and goes back to the people
// grid when the user is done.
#pragma once

#include "Browser/PeopleViewHost.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"

class ImageDB;
class KRPeopleNamingView;
class KRPeopleViewController;

class KRPeopleNaming : public NSObject, public KRPeopleNamingHost {
    KR_DECLARE_CLASS(KRPeopleNaming, NSObject)
public:
    KRPeopleNaming();
    ~KRPeopleNaming() override;

    KRPeopleNamingView *namingView() const { return _namingView.get(); }
    void setNamingView(KRPeopleNamingView *view);
    void setPeopleViewController(KRPeopleViewController *controller);

    // Shows the unnamed persons with faces on the events' photos (nil: the
    // whole library) of the library; returnPoint is kept for the caller.
    void populateWithEvents(const Ref<NSIndexSet> &eventKeys, ImageDB *db, const id &returnPoint) override;
    id returnPoint() const override { return _returnPoint; }
    int shownUnnamedFaceCount() const;
    // The done button: back to the people grid.
    void doneAction(const id &sender);

private:
    KRWeak<KRPeopleNamingView> _namingView;
    KRWeak<KRPeopleViewController> _peopleViewController;
    id _returnPoint;
};

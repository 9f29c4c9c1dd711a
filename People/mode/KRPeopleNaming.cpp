#include "People/mode/KRPeopleNaming.h"

#include "People/grid/KRPeopleNamingView.h"
#include "People/mode/KRPeopleViewController.h"

KR_DEFINE_CLASS(KRPeopleNaming, NSObject)
KR_METHODS(KRPeopleNaming) { cls.addMethod("doneAction:", &KRPeopleNaming::doneAction); }

KRPeopleNaming::KRPeopleNaming() = default;
KRPeopleNaming::~KRPeopleNaming() = default;

void KRPeopleNaming::setNamingView(KRPeopleNamingView *view) { _namingView = view; }

void KRPeopleNaming::setPeopleViewController(KRPeopleViewController *controller) {
    _peopleViewController = controller;
}

void KRPeopleNaming::populateWithEvents(const Ref<NSIndexSet> &eventKeys, ImageDB *db, const id &returnPoint) {
    _returnPoint = returnPoint;
    if (KRPeopleNamingView *view = _namingView.get()) view->populateWithEvents(eventKeys, db);
}

int KRPeopleNaming::shownUnnamedFaceCount() const {
    KRPeopleNamingView *view = _namingView.get();
    return view ? view->shownUnnamedFaceCount() : 0;
}

void KRPeopleNaming::doneAction(const id &) {
    if (KRPeopleViewController *controller = _peopleViewController.get()) controller->setCurrentMain(0);
}

#include "People/completion/PersonCompletions.h"

#include "FaceDetection/NewFaceDetector.h"
#include "People/completion/AddressBookCompletion.h"

Ref<NSMutableArray> KRPersonCompletionsForText(NewFaceDetector *faces, const Ref<NSString> &text, bool email,
                                               NSArray *pending)
{
    const Ref<NSString> typed = text ? text : NSString::string();
    NewFaceDetector::FaceNameInfo query;
    (email ? query.email : query.name) = typed;
    Ref<NSMutableArray> library = faces ? faces->completionsForFaceNameInfo(&query, false, 1) : nullptr;
    Ref<NSMutableArray> lists = NSMutableArray::array();
    lists->addObject(library ? id(library) : id(NSMutableArray::array()));
    if (pending)
        lists->addObject(id(NSMutableArray::arrayWithArray(Ref<NSArray>(pending))));
    lists->addObject(id(AddressBookCompletion::completionsForString(typed, email)));
    return PersonCompletionItem::reconcileCompletions(lists);
}

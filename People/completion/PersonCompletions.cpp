#include "People/completion/PersonCompletions.h"

#include "FaceDetection/NewFaceDetector.h"
#include "People/completion/AddressBookCompletion.h"
#include "People/completion/KRCompletionMenu.h"
#include "platform/Graphics/NSFont.h"
#include "Utils/StringUtil.h"

Ref<KRCompletionMenu> KRMakeNamingMenu(const Ref<NSString> &name, const Ref<NSString> &placeholder,
                                       const Ref<NSFont> &font, float width, KRCompletionMenuDelegate *delegate)
{
    const bool fromPlaceholder = placeholder && !(name && name->length() > 0);
    Ref<KRCompletionMenu> menu = makeRef<KRCompletionMenu>();
    if (fromPlaceholder)
        menu->setPlaceholderStringValue(placeholder);
    menu->setEditorAlignment(NSTextAlignment(2));
    if (font)
        menu->setEditorFont(font);
    menu->setMenuWidth(width);
    menu->setRowsToShow(5);
    menu->setCellHeight(34);
    menu->setDelegate(delegate);
    menu->setStringValue(fromPlaceholder ? placeholder : name);
    menu->setOriginalStringValue(fromPlaceholder ? NSString::string() : name);
    return menu;
}

Ref<KRCompletionMenu> KRMakeFaceNamingMenu(const Ref<NSString> &name, KRCompletionMenuDelegate *delegate)
{
    return KRMakeNamingMenu(name, StringUtil::localizedString("NewFaceNamePlaceholder"_ns),
                            NSFont::fontWithName("Helvetica Neue Bold"_ns, 12), 200, delegate);
}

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

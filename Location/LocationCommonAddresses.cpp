// One-line texts of addresses: a search result's description, its search
// text, title and subtitle.
#include "Location/LocationCommon.h"
#include "Location/LocationStringParser.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSView.h"

#include "Utils/PlaceGeometry.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <initializer_list>

namespace {

Ref<NSString> field(const Ref<NSDictionary> &d, const char *key) {
    auto s = kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return s && s->length() > 0 ? s : nullptr;
}

Ref<NSString> joined(std::initializer_list<Ref<NSString>> parts) {
    auto list = NSMutableArray::array();
    for (const Ref<NSString> &part : parts)
        if (part && part->length() > 0) list->addObject(part);
    return list->componentsJoinedByString(", "_ns);
}

}  // namespace

Ref<NSString> LocationCommon::descriptionForPlace(const Ref<NSDictionary> &address) {
    if (!address) return ""_ns;
    return joined({field(address, "ThoroughfareName"), field(address, "LocalityName"), field(address, "AdministrativeAreaName")});
}

void LocationCommon::addFormattedStringsForAddress(const Ref<NSMutableDictionary> &d, bool includePersonOrPlace) {
    if (!d) return;
    Ref<NSString> street = field(d, "ThoroughfareName"), locality = field(d, "LocalityName"),
                  area = field(d, "AdministrativeAreaName"), subArea = field(d, "SubAdministrativeAreaName");
    Ref<NSString> state = area ? StringUtil::stringFromTable("States"_ns, area, area) : nullptr;
    // An area name without a translation is searched as it is (not as the blank of a missing key).
    Ref<NSString> localizedArea = area ? StringUtil::stringFromTable("Localizable"_ns, area, area) : nullptr;
    d->setObject(joined({street, locality, subArea, localizedArea,
                         includePersonOrPlace ? field(d, "Person") : nullptr}),
                 "SearchString"_ns);
    if (d->objectForKey("Person"_ns) && !d->objectForKey("DisplayString"_ns)) {
        d->setObject(joined({street, locality, state}), "DisplayString"_ns);
        return;
    }
    if (d->objectForKey("DisplayString"_ns)) return;
    bool localityIsTitle = false;
    if (street) {
        d->setObject(street, "Person"_ns);
    } else if (locality) {
        d->setObject(state ? NSString::stringWithFormat("%@, %@"_ns, locality, state) : locality, "Person"_ns);
        localityIsTitle = true;
    }
    d->setObject(joined({localityIsTitle ? nullptr : locality, subArea, localityIsTitle ? nullptr : state}),
                 "DisplayString"_ns);
}

Ref<NSString> LocationCommon::itemLabelForIndex(int index) {
    return NSString::stringWithUTF8String(PlaceItemLabelForIndex(index));
}

Ref<NSMutableDictionary> LocationCommon::userDefaultCity() {
    Ref<NSArray> city = kr_cast<NSArray>(
        NSUserDefaults::standardUserDefaults()->objectForKey("vnd.zenta.TimeZonePref.Last_Selected_City"_ns));
    if (!city || city->count() < 2) return nullptr;
    auto number = [&](NSUInteger i) {
        id value = city->objectAtIndex(i);
        if (auto n = kr_cast<NSNumber>(value)) return n->doubleValue();
        auto s = kr_cast<NSString>(value);
        return s ? s->doubleValue() : 0.0;
    };
    auto place = NSMutableDictionary::dictionary();
    place->setObject(NSNumber::numberWithDouble(number(0)), "latitude"_ns);
    place->setObject(NSNumber::numberWithDouble(number(1)), "longitude"_ns);
    if (city->count() > 5) place->setObject(city->objectAtIndex(5), "LocalityName"_ns);
    return place;
}

Ref<NSString> LocationCommon::queryStringByParsingString(const Ref<NSString> &text) {
    Ref<LocationStringParser> parser = text ? LocationStringParser::parser() : nullptr;
    Ref<NSString> name;
    if (parser) parser->parse(text, &name);
    return name;
}

Ref<NSEvent> mouseDownForContextPopupAtLocation(NSEvent *event, NSPoint location, NSView *view) {
    if (!event) return nullptr;
    const NSEventType type = event->type();
    if (type != NSLeftMouseDown && type != NSRightMouseDown) return Ref<NSEvent>(event);
    // Without a view the point is taken as the window's own.
    const NSPoint inWindow = view ? view->convertPointToView(location, nullptr) : location;
    return NSEvent::mouseEventWithType(type, inWindow, event->modifierFlags(),
                                       event->timestamp(), event->windowNumber(), nullptr, event->eventNumber(),
                                       event->clickCount(), event->pressure());
}

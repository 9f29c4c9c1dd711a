#include "platform/AppKit/KRMenuItemViews.h"

#include "platform/Foundation/KRWeak.h"

#include <algorithm>
#include <vector>

// Main thread only, like the menus. The tables are never freed: views and
// weak slots would otherwise be released after the kit's own statics.
namespace {

struct Entry {
    KRWeak<NSMenuItem> item;
    Ref<NSView> view;
};

std::vector<Entry> &entries() {
    static auto *table = new std::vector<Entry>;
    return *table;
}

std::vector<KRWeak<NSMenu>> &cancelRequests() {
    static auto *requests = new std::vector<KRWeak<NSMenu>>;
    return *requests;
}

// Drops the entries whose item is gone; their views are released once the
// table is consistent again.
void purge() {
    std::vector<Ref<NSView>> released;
    auto &table = entries();
    for (auto it = table.begin(); it != table.end();) {
        if (it->item) {
            ++it;
            continue;
        }
        released.push_back(std::move(it->view));
        it = table.erase(it);
    }
}

}  // namespace

void KRMenuItemViews::setView(NSMenuItem *item, const Ref<NSView> &view) {
    if (!item) return;
    Ref<NSView> keep = view;
    std::vector<Ref<NSView>> released;
    purge();
    auto &table = entries();
    for (auto it = table.begin(); it != table.end();) {
        if (it->item.get() == item || (view && it->view.get() == view.get())) {
            released.push_back(std::move(it->view));
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    if (view) table.push_back(Entry{KRWeak<NSMenuItem>(item), view});
    if (item->menu()) item->menu()->itemChanged(item);
}

NSView *KRMenuItemViews::view(const NSMenuItem *item) {
    if (!item) return nullptr;
    for (const Entry &e : entries())
        if (e.item.get() == item) return e.view.get();
    return nullptr;
}

NSMenuItem *KRMenuItemViews::enclosingMenuItem(const NSView *view) {
    for (const NSView *v = view; v; v = v->superview())
        for (const Entry &e : entries())
            if (e.view.get() == v && e.item) return e.item.get();
    return nullptr;
}

bool KRMenuItemViews::isHighlighted(const NSMenuItem *item) {
    return item && item->menu() && item->menu()->highlightedItem() == item;
}

void KRMenuItemViews::cancelTracking(NSMenu *menu) {
    if (!menu) return;
    auto &requests = cancelRequests();
    std::erase_if(requests, [](const KRWeak<NSMenu> &m) { return !m; });
    for (const KRWeak<NSMenu> &m : requests)
        if (m.get() == menu) return;
    requests.emplace_back(menu);
}

bool KRMenuItemViews::takeCancelRequest(const NSMenu *menu) {
    auto &requests = cancelRequests();
    bool asked = false;
    std::erase_if(requests, [&](const KRWeak<NSMenu> &m) {
        if (!m) return true;
        if (m.get() != menu) return false;
        asked = true;
        return true;
    });
    return asked;
}

// NSPrinter: one queue of the local print server by its name, with the
// server's description of the device it drives ("type": the queue's make and
// model, e.g. "HP Designjet 4650ps").
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/PrintCore/PrintCore.h"

class NSPrinter : public NSObject {
    KR_DECLARE_CLASS(NSPrinter, NSObject)
public:
    NSPrinter() = default;
    // The server's queue of that name; nil for nil, an empty name or a name
    // the server has no queue for (and when there is no server).
    static Ref<NSPrinter> printerWithName(const Ref<NSString> &name);
    Ref<NSString> name() const;
    // The queue's make and model; an empty string when the server gives none.
    Ref<NSString> type() const;
    // The printing manager's printer of the queue.
    PMPrinter *pmPrinter() const { return mPrinter.get(); }

private:
    Ref<PMPrinter> mPrinter;
};

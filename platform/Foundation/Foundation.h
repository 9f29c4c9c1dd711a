// The foundation layer in one include.
#pragma once

// Object model, values and collections.
#include "platform/Foundation/Ref.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSEnumerator.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSGeometry.h"

// Run loop, threads, locks, notifications.
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSNotification.h"

// Property lists, defaults, bundles, files, UUIDs, logging.
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUUID.h"
#include "platform/Foundation/NSLog.h"

// Archiving.
#include "platform/Foundation/TypedStream.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSArchiver.h"

// Small helpers shared by the database engine and its neighbours: string
// forms for SQL, byte-order conversions of number arrays, typed dictionary
// reads, the transaction check and recursive mutexes.
#pragma once

#include "SqDB/SqTypes.h"
#include "platform/Foundation/Foundation.h"

#include <pthread.h>

// ---- strings ----
// The string with its first character upper-cased (lower-cased); an empty
// string is returned unchanged.
Ref<NSString> SqUppercaseFirst(const Ref<NSString> &s);
Ref<NSString> SqLowercaseFirst(const Ref<NSString> &s);
// The string as an SQL string literal: quotes doubled, enclosed in quotes.
// For nil the text NIL.
Ref<NSString> SqQuotedString(const Ref<NSString> &s);
// The string padded to `column`: tabs to the next multiple of 4 while they
// fit, then spaces; one space when the string is already that long.
Ref<NSMutableString> SqTabFilledString(const Ref<NSString> &s, NSUInteger column);
// The keys in decimal, comma-separated, for SQL IN lists.
Ref<NSString> SqStringWithDatabaseKeys(const KeyList &keys);

// ---- data of equal-sized numbers ----
// A copy in which every number of `size` bytes (2, 4 or 8) has its bytes
// reversed; other sizes give a plain copy; trailing bytes stay as they are.
Ref<NSData> SqDataWithSwappedBytes(const void *bytes, NSUInteger length, NSUInteger size);
Ref<NSData> SqDataWithLittleEndianToHost(const void *bytes, NSUInteger length, NSUInteger size);
Ref<NSData> SqDataWithBigEndianToHost(const void *bytes, NSUInteger length, NSUInteger size);

// ---- typed dictionary reads with a default ----
bool SqDictionaryBool(NSDictionary *d, const Ref<NSString> &key, bool fallback);
int SqDictionaryInt(NSDictionary *d, const Ref<NSString> &key, int fallback);
unsigned SqDictionaryUnsignedInt(NSDictionary *d, const Ref<NSString> &key, unsigned fallback);
double SqDictionaryDouble(NSDictionary *d, const Ref<NSString> &key, double fallback);
Ref<NSString> SqDictionaryString(NSDictionary *d, const Ref<NSString> &key, const Ref<NSString> &fallback);
// The first key (in the dictionary's key order) whose object equals `object`, or nil.
id SqDictionaryFirstKeyForObject(NSDictionary *d, const id &object);

// ---- transactions and locks ----
// Sends requireTransaction to an object that answers it.
void SqRequireTransaction(NSObject *object);
// Initialises a recursive POSIX mutex (one shared attribute object).
int RecursiveMutexInit(pthread_mutex_t *mutex);

// Backup dictionaries on disk and rows made from dictionaries: writing a
// property list as a binary file, and the inserts that turn a dictionary
// (a record's backup dictionary, or any column-to-value dictionary) back into
// table rows.
//
// Table and column names that reach SQL here come from dictionaries and
// schema descriptions read from files; they are written as quoted SQL
// identifiers, never pasted in as they are.
#pragma once

#include "SqDB/SqRecordSupport.h"
#include "platform/Foundation/Foundation.h"

#include <sqlite3.h>

#include <string>

// Writes the property list in the binary format, atomically. When the write
// fails the parent folders are created and the write is tried once more. The
// new file gets its parent folder's permissions. Logs a serialisation error.
bool SqWritePropertyList(const id &propertyList, NSString *path);

// `name` as a quoted SQL identifier ("name", inner quotes doubled); empty
// when the name is empty or holds a NUL character.
std::string SqQuotedIdentifier(const std::string &name);

// One row into `tableName` with a column per dictionary key (in allKeys
// order); the values are bound by kind: NSNull NULL, data BLOB, string TEXT,
// float or double numbers REAL, other numbers INTEGER. -1 for a nil argument,
// a key that is not a string, or a value of another kind; else the SQLite
// result (0 on success).
int SqInsertDictionary(sqlite3 *db, NSString *tableName, NSDictionary *dictionary);

// One row of one main or sub-table: the columns of `members` whose
// "subsection" equals `subsection`, plus primaryKey, bound by their "sql type"
// (a missing value or NSNull binds NULL). -1 for an unknown sql type.
int SqInsertTableDictionary(sqlite3 *db, NSString *tableName, NSString *subsection, NSArray *members,
                            NSDictionary *dictionary);

// The rows of one record from its backup dictionary: the table `className`
// of the schema description, and one row per sub-table. The result is the
// code of the first failing insert, 0 when all succeeded (-1 for an unknown
// class name); a failing insert does not stop the others.
int SqInsertBackupDictionary(sqlite3 *db, NSDictionary *schemaDescription, NSString *className,
                             NSDictionary *dictionary);

// The compiled table of that class name; null for a name that is no table
// of the compiled schema.
const SqTableInfo *SqTableInfoForClass(const char *className);

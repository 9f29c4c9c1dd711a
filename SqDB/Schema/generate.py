#!/usr/bin/env python3
"""Generates the table record code of the library database from tables.json.

Usage: generate.py TABLES_JSON OUTPUT_DIR

Writes into OUTPUT_DIR (the build tree's generated/SqDB/Generated):
  Sq<Table>.h / Sq<Table>.cpp   one record type per table with its generic
                                operations and the engine's per-table members
  SqRecordTypes.h               forward declarations, tags, SqDBChangeSet
  SqDBMembers.inc               the per-table members of class SqDB
  SqRecords.h                   umbrella header of every record header
  SqSchemaTables.cpp            static column metadata of every table and join
Files are only rewritten when their text changes.
"""
import json
import os
import sys

# kind: how a column is held in memory, bound, read and put into dictionaries
TYPE_KIND = {
    'Key': 'u32', 'UInt32': 'u32', 'UInt64': 'u64', 'SInt32': 's32',
    'SInt16': 's16', 'UInt16': 'u16', 'SInt8': 's8', 'UInt8': 'u8',
    'Boolean': 'bool', 'Float': 'float', 'Double': 'double',
    'AbsoluteTime': 'double', 'PhotoDate': 'double',
    'String': 'string', 'Guid': 'string', 'Data': 'data', 'ObjC': 'object',
}

CTYPE = {
    'u32': 'uint32_t', 'u64': 'uint64_t', 's32': 'int32_t', 's16': 'int16_t',
    'u16': 'uint16_t', 's8': 'int8_t', 'u8': 'uint8_t', 'bool': 'bool',
    'float': 'float', 'double': 'double', 'string': 'Ref<NSString>',
    'data': 'Ref<NSData>', 'object': 'Ref<NSObject>',
}
PARAM = {
    'u32': 'uint32_t', 'u64': 'uint64_t', 's32': 'int32_t', 's16': 'int16_t',
    'u16': 'uint16_t', 's8': 'int8_t', 'u8': 'uint8_t', 'bool': 'bool',
    'float': 'float', 'double': 'double', 'string': 'const Ref<NSString> &',
    'data': 'const Ref<NSData> &', 'object': 'const id &',
}
# Value of a column-value lookup, by lookup format.
LOOKUP_PARAM = {
    'u32': 'uint32_t', 'u16': 'uint32_t', 'u8': 'uint32_t',
    's32': 'int32_t', 's16': 'int32_t', 's8': 'int32_t', 'bool': 'int32_t',
    'float': 'double', 'double': 'double', 'u64': 'uint64_t',
    'string': 'const id &', 'data': 'const id &', 'object': 'const id &',
}
DICT_SET = {
    'u32': 'SqDictSetUInt32', 'u64': 'SqDictSetUInt64', 's32': 'SqDictSetInt32',
    's16': 'SqDictSetInt16', 's8': 'SqDictSetInt8', 'u16': 'SqDictSetUInt16',
    'u8': 'SqDictSetUInt8', 'bool': 'SqDictSetBool', 'float': 'SqDictSetFloat',
    'double': 'SqDictSetDouble',
}
DICT_GET = {
    'u32': 'SqDictUInt32', 'u64': 'SqDictUInt64', 's32': 'SqDictInt32',
    's16': 'SqDictInt16', 's8': 'SqDictInt8', 'u16': 'SqDictUInt16',
    'u8': 'SqDictUInt8', 'bool': 'SqDictBool', 'float': 'SqDictFloat',
    'double': 'SqDictDouble',
}
OBJECT_KINDS = ('string', 'data', 'object')
VALUE_KIND = {  # SqValue kind used by the reflection table
    'u32': 'Int', 'u64': 'Int', 's32': 'Int', 's16': 'Int', 'u16': 'Int',
    's8': 'Int', 'u8': 'Int', 'bool': 'Int', 'float': 'Real', 'double': 'Real',
    'string': 'Object', 'data': 'Object', 'object': 'Object',
}


def ucfirst(s):
    return s[:1].upper() + s[1:]


def lcfirst(s):
    return s[:1].lower() + s[1:]


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


class Column:
    def __init__(self, table, row, symbols):
        (self.name, self.type, self.sql, self.sub, self.indexed, self.unique,
         self.default, self.bit) = row
        self.table = table
        base = self.type.split(':')[0]
        if base == 'Enum':
            self.kind = 's32'
        else:
            self.kind = TYPE_KIND[base]
        self.ref_table = self.type.split(':', 1)[1] if self.type.startswith('Key:') else None
        self.is_object = self.kind in OBJECT_KINDS
        self.Name = ucfirst(self.name)
        self.in_main = self.sub == '.'
        self.never_stored = self.name in table.never_stored
        # creation default as C++ text
        text = symbols.get(self.default, self.default)
        if self.kind == 'string':
            self.cdefault = 'nullptr' if text == 'nil' else 'SqConstantString(%s)' % c_string(self.default)
        elif self.is_object:
            self.cdefault = 'nullptr'
        elif text == '-DBL_MAX':
            self.cdefault = '-DBL_MAX'
        elif self.default == 'MAXFLOAT':
            self.cdefault = '(double)FLT_MAX'
        elif self.kind == 'bool':
            self.cdefault = 'true' if text not in ('0', '0.0') else 'false'
        elif self.kind in ('float',):
            self.cdefault = '%sf' % (text if '.' in text or 'e' in text else text + '.0')
        elif self.kind == 'double':
            self.cdefault = text if ('.' in text or 'e' in text) else text + '.0'
        else:
            int(text, 0)  # must be an integer
            self.cdefault = text
        # change tracking
        if self.bit == 'none':
            self.bitval, self.marks = None, False
        elif self.bit == '-':
            self.bitval, self.marks = None, True
        else:
            self.bitval, self.marks = int(self.bit, 16), True

    @property
    def ctype(self):
        return CTYPE[self.kind]

    def lookup_format(self):
        return LOOKUP_PARAM[self.kind]


class Table:
    def __init__(self, d, symbols):
        self.number = d['number']
        self.name = d['class name']
        self.offline = d['offline'] == '1'
        self.short = self.name[2:]
        self.lshort = lcfirst(self.short)
        self.plural = d.get('plural', self.short + 's')
        self.lplural = lcfirst(self.plural)
        # destroyAllGlobals, destroyAllPhotoInfos ...
        self.destroy_name = self.short if self.short.endswith('s') else self.short + 's'
        self.all_keys = d.get('allKeys', False)
        self.first_where = d.get('firstWhere', False)
        self.custom_can_delete = d.get('customCanDelete', False)
        self.no_bulk = set(d.get('noBulkLoad', []))
        self.never_stored = set(d.get('neverStored', []))
        self.join_bit = d.get('joinBit')
        self.extra_fields = d.get('extraFields', [])
        self.columns = [Column(self, r, symbols) for r in d['members']]
        assert self.columns[0].name == 'primaryKey'
        self.pk = self.columns[0]
        self.data = self.columns[1:]
        self.main_cols = [c for c in self.data if c.in_main]
        self.subs = []
        for c in self.data:
            if not c.in_main and c.sub not in self.subs:
                self.subs.append(c.sub)
        self.tag = '0xbb00%02dbb' % self.number
        self.refs = [c for c in self.data if c.ref_table]

    def sub_cols(self, sub):
        return [c for c in self.data if c.sub == sub]

    def sub_field(self, sub):
        return sub + 'Section'

    def sub_block(self, sub):
        return '%s%sBlock' % (self.name, ucfirst(sub))

    def sub_table(self, sub):
        return self.name + ucfirst(sub)

    def sql_table(self, col):
        return self.name if col.in_main else self.sub_table(col.sub)

    def field(self, col, r='r'):
        if col.in_main:
            return '%s->%s' % (r, col.name)
        return '%s->%s->%s' % (r, self.sub_field(col.sub), col.name)


# ----------------------------------------------------------------------------

def gen_bind(col, stmt, idx, expr):
    k = col.kind
    if col.never_stored:
        return 'sqlite3_bind_null(%s, %s)' % (stmt, idx)
    if k in ('u32', 'u64'):
        return 'sqlite3_bind_int64(%s, %s, (sqlite3_int64)%s)' % (stmt, idx, expr)
    if k in ('s32', 's16', 's8', 'u16', 'u8'):
        return 'sqlite3_bind_int(%s, %s, (int)%s)' % (stmt, idx, expr)
    if k == 'bool':
        return 'sqlite3_bind_int(%s, %s, %s ? 1 : 0)' % (stmt, idx, expr)
    if k == 'float':
        return 'sqlite3_bind_double(%s, %s, (double)%s)' % (stmt, idx, expr)
    if k == 'double':
        return 'sqlite3_bind_double(%s, %s, %s)' % (stmt, idx, expr)
    if k == 'string':
        return 'SqBindString(%s, %s, %s.get())' % (stmt, idx, expr)
    if k == 'data':
        return 'SqBindData(%s, %s, %s.get())' % (stmt, idx, expr)
    return 'SqBindArchivedObject(%s, %s, %s.get())' % (stmt, idx, expr)


def gen_read(col, stmt, i):
    k = col.kind
    if k == 'u32':
        return '(uint32_t)sqlite3_column_int64(%s, %d)' % (stmt, i)
    if k == 'u64':
        return '(uint64_t)sqlite3_column_int64(%s, %d)' % (stmt, i)
    if k == 's32':
        return '(int32_t)sqlite3_column_int(%s, %d)' % (stmt, i)
    if k in ('s16', 's8', 'u16', 'u8'):
        return '(%s)sqlite3_column_int(%s, %d)' % (CTYPE[k], stmt, i)
    if k == 'bool':
        return '(sqlite3_column_int64(%s, %d) != 0)' % (stmt, i)
    if k == 'float':
        return '(float)sqlite3_column_double(%s, %d)' % (stmt, i)
    if k == 'double':
        return 'sqlite3_column_double(%s, %d)' % (stmt, i)
    if k == 'string':
        return 'SqColumnString(%s, %d)' % (stmt, i)
    if k == 'data':
        return 'SqColumnData(%s, %d)' % (stmt, i)
    return 'SqColumnUnarchivedObject(%s, %d)' % (stmt, i)


def gen_equal(col, a, b):
    if col.kind == 'string':
        return 'SqStringsEqual(%s.get(), %s)' % (a, b)
    if col.is_object:
        return 'SqObjectsEqual(%s.get(), %s)' % (a, b)
    return '%s == %s' % (a, b)


def gen_copy(col, v):
    if col.kind == 'string':
        return 'SqCopyString(%s)' % v
    if col.kind == 'data':
        return 'SqCopyData(%s)' % v
    return 'SqDeepCopyImmutable(%s)' % v


def gen_header(t, tables_by_name):
    T = t.name
    o = []
    o.append('// Generated from SqDB/Schema/tables.json by SqDB/Schema/generate.py; do not edit.')
    o.append('#pragma once')
    o.append('#include "SqDB/SqRecordSupport.h"')
    o.append('#include "SqDB/Generated/SqRecordTypes.h"')
    o.append('')
    o.append('inline constexpr uint32_t k%sTag = %s;' % (T, t.tag))
    o.append('')
    for sub in t.subs:
        o.append('struct %s {' % t.sub_block(sub))
        for c in t.sub_cols(sub):
            o.append('    %s %s{};' % (c.ctype, c.name))
        o.append('};')
        o.append('')
    o.append('// One row of %s. Fields follow the column order; a subsection block' % T)
    o.append('// pointer stands where the first column of that subsection falls.')
    o.append('struct %s {' % T)
    o.append('    uint32_t tag{};')
    o.append('    DatabaseKey primaryKey{};')
    seen = set()
    for c in t.data:
        if c.in_main:
            o.append('    %s %s{};' % (c.ctype, c.name))
        elif c.sub not in seen:
            seen.add(c.sub)
            o.append('    %s *%s{};' % (t.sub_block(c.sub), t.sub_field(c.sub)))
    for c in t.refs:
        o.append('    %s *%sCache{};' % (c.ref_table, c.name))
    o.append('    SqDB *owner{};')
    o.append('    uint32_t changeMask{};')
    o.append('    uint32_t spare{};')
    for ctype, name in t.extra_fields:
        o.append('    %s %s{};' % (ctype, name))
    o.append('};')
    o.append('')
    o.append('Ref<NSDictionary> %sDescription();' % T)
    o.append('void %sInit(%s *r, bool allocateSubsections);' % (T, T))
    o.append('%s *%sCreate();' % (T, T))
    o.append('%s *%sCreateFromDictionary(NSDictionary *dict, bool unarchive = false);' % (T, T))
    o.append('int %sReadRow(%s *r, sqlite3_stmt *stmt);' % (T, T))
    for sub in t.subs:
        S = ucfirst(sub)
        o.append('int %sRead%sRow(%s *r, sqlite3_stmt *stmt);' % (T, S, T))
    o.append('void %sDestroyFields(%s *r);' % (T, T))
    o.append('void %sDestroy(%s *r);' % (T, T))
    o.append('// Destroys and frees a detached record (or one the engine no longer holds).')
    o.append('void %sFree(%s *r);' % (T, T))
    o.append('void %sSetPrimaryKey(%s *r, DatabaseKey key);' % (T, T))
    o.append('void %sRequireTransaction(%s *r);' % (T, T))
    for sub in t.subs:
        S = ucfirst(sub)
        o.append('bool %sLoad%s(%s *r);' % (T, S, T))
        o.append('void %sUnload%s(%s *r);' % (T, S, T))
        o.append('int %sInsert%s(%s *r);' % (T, S, T))
    o.append('void %sUnloadSubsections(%s *r);' % (T, T))
    o.append('int %sInsert(%s *r);' % (T, T))
    o.append('int %sDelete(%s *r);' % (T, T))
    o.append('Ref<NSMutableDictionary> %sBackupDictionary(%s *r, bool omitNil = true);' % (T, T))
    o.append('// Setters: 1 when the value was stored (and written when attached), 0 when')
    o.append('// refused or unchanged, -1 when the database write failed (nothing changed).')
    for c in t.data:
        o.append('int %sSet%s(%s *r, %s value);' % (T, c.Name, T, PARAM[c.kind]))
    for c in t.refs:
        o.append('int %sSet%sRecord(%s *r, %s *record);' % (T, c.Name, T, c.ref_table))
        o.append('%s *%s%sRecord(%s *r);' % (c.ref_table, T, c.Name, T))
    for c in t.data:
        if c.kind == 'object':
            o.append('Ref<NSObject> %sCopy%s(%s *r);' % (T, c.Name, T))
    for c in t.data:
        if not c.in_main:
            if c.kind == 'string':
                o.append('Ref<NSString> %s%s(%s *r, bool emptyIfNil = false);' % (T, c.Name, T))
            else:
                o.append('%s %s%s(%s *r);' % (c.ctype, T, c.Name, T))
    o.append('void %sCopyFrom(%s *r, %s *source);' % (T, T, T))
    o.append('void %sMarkChanged(%s *r, uint32_t bits);' % (T, T))
    o.append('void %sSortRecords(std::vector<%s *> &records, bool (*compare)(%s *, %s *));' % (T, T, T, T))
    o.append('void %sSortRecords(bool (*compare)(%s *, %s *), std::vector<%s *> &records);' % (T, T, T, T))
    o.append('bool %sCanDelete(%s *r);' % (T, T))
    o.append('// Column metadata and value access by column, in description order.')
    o.append('const SqTableInfo &%sTableInfo();' % T)
    o.append('')
    return '\n'.join(o) + '\n'


def source_prologue(t, tables_by_name, w):
    """The includes and the start of the private part."""
    T = t.name
    w('// Generated from SqDB/Schema/tables.json by SqDB/Schema/generate.py; do not edit.')
    w('#include "SqDB/Generated/%s.h"' % T)
    w('#include "SqDB/Generated/SqRecords.h"')
    w('#include "SqDB/SqDB.h"')
    w('#include "SqDB/SqStatement.h"')
    w('')
    w('#include <algorithm>')
    w('#include <cfloat>')
    w('')
    w('namespace {')
    w('inline bool valid(const %s *r) { return r && r->tag == k%sTag; }' % (T, T))
    w('')


def source_columns(t, tables_by_name, w):
    """The column metadata table."""
    w('const SqColumnInfo kColumns[] = {')
    for c in t.columns:
        w('    {%s, %s, %s, %s, %s, %s, %s, 0x%xu, %s, SqValueKind::%s},' % (
            c_string(c.name), c_string(c.type), c_string(c.sql), c_string(c.sub),
            'true' if c.indexed == '1' else 'false', 'true' if c.unique == '1' else 'false',
            c_string(c.default), c.bitval or 0, 'true' if c.marks else 'false', VALUE_KIND[c.kind]))
    w('};')
    w('')


def source_empty_subsections(t, tables_by_name, w):
    """Makers of empty subsection blocks, closing the private part."""
    for sub in t.subs:
        B = t.sub_block(sub)
        w('%s *newEmpty%s() {' % (B, ucfirst(sub)))
        w('    auto *b = new %s();' % B)
        for c in t.sub_cols(sub):
            w('    b->%s = %s;' % (c.name, c.cdefault))
        w('    return b;')
        w('}')
        w('')
    w('}  // namespace')
    w('')


def source_description(t, tables_by_name, w):
    """The table description."""
    T = t.name
    w('Ref<NSDictionary> %sDescription() {' % T)
    w('    return SqMakeTableDescription(%s, %s, kColumns, %d);' % (
        c_string(T), c_string('1' if t.offline else '0'), len(t.columns)))
    w('}')
    w('')


def source_init(t, tables_by_name, w):
    """Init: a blank record, with or without subsection blocks."""
    T = t.name
    w('void %sInit(%s *r, bool allocateSubsections) {' % (T, T))
    w('    *r = %s();' % T)
    w('    r->tag = k%sTag;' % T)
    for sub in t.subs:
        w('    r->%s = allocateSubsections ? newEmpty%s() : nullptr;' % (t.sub_field(sub), ucfirst(sub)))
    w('}')
    w('')


def source_create(t, tables_by_name, w):
    """Create: a new record with the column defaults."""
    T = t.name
    w('%s *%sCreate() {' % (T, T))
    w('    auto *r = new %s();' % T)
    w('    %sInit(r, true);' % T)
    for c in t.main_cols:
        w('    r->%s = %s;' % (c.name, c.cdefault))
    w('    r->changeMask = 0xffffffffu;')
    w('    return r;')
    w('}')
    w('')


def source_create_from_dictionary(t, tables_by_name, w):
    """CreateFromDictionary: a record from a backup dictionary."""
    T = t.name
    w('%s *%sCreateFromDictionary(NSDictionary *dict, bool unarchive) {' % (T, T))
    w('    auto *r = new %s();' % T)
    w('    %sInit(r, true);' % T)
    w('    r->primaryKey = SqDictUInt32(dict, "primaryKey");')
    for c in t.data:
        f = t.field(c)
        if c.kind == 'string':
            w('    %s = SqDictCopyString(dict, %s);' % (f, c_string(c.name)))
        elif c.kind == 'data':
            w('    %s = SqDictCopyData(dict, %s);' % (f, c_string(c.name)))
        elif c.kind == 'object':
            w('    %s = SqDictCopyObject(dict, %s, unarchive);' % (f, c_string(c.name)))
        else:
            w('    %s = %s(dict, %s);' % (f, DICT_GET[c.kind], c_string(c.name)))
    w('    r->changeMask = 0;')
    w('    return r;')
    w('}')
    w('')


def source_read_rows(t, tables_by_name, w):
    """ReadRow and the subsection row readers."""
    T = t.name
    w('int %sReadRow(%s *r, sqlite3_stmt *stmt) {' % (T, T))
    w('    r->primaryKey = (DatabaseKey)sqlite3_column_int64(stmt, 0);')
    for i, c in enumerate(t.main_cols):
        w('    r->%s = %s;' % (c.name, gen_read(c, 'stmt', i + 1)))
    w('    return 0;')
    w('}')
    w('')
    for sub in t.subs:
        S = ucfirst(sub)
        w('int %sRead%sRow(%s *r, sqlite3_stmt *stmt) {' % (T, S, T))
        w('    if (r->%s) return 0;' % t.sub_field(sub))
        w('    auto *b = new %s();' % t.sub_block(sub))
        for i, c in enumerate(t.sub_cols(sub)):
            w('    b->%s = %s;' % (c.name, gen_read(c, 'stmt', i + 1)))
        w('    r->%s = b;' % t.sub_field(sub))
        w('    return 0;')
        w('}')
        w('')


def source_destroy(t, tables_by_name, w):
    """DestroyFields, Destroy, Free, SetPrimaryKey and RequireTransaction."""
    T = t.name
    w('void %sDestroyFields(%s *r) {' % (T, T))
    w('    if (!valid(r)) return;')
    for c in t.main_cols:
        if c.is_object:
            w('    r->%s = nullptr;' % c.name)
    for sub in t.subs:
        w('    delete r->%s;' % t.sub_field(sub))
        w('    r->%s = nullptr;' % t.sub_field(sub))
    w('}')
    w('')
    w('void %sDestroy(%s *r) {' % (T, T))
    w('    if (!valid(r)) return;')
    w('    %sDestroyFields(r);' % T)
    w('    r->tag = kSqDestroyedTag;')
    w('}')
    w('')
    w('void %sFree(%s *r) {' % (T, T))
    w('    if (!r) return;')
    w('    %sDestroy(r);' % T)
    w('    delete r;')
    w('}')
    w('')
    w('void %sSetPrimaryKey(%s *r, DatabaseKey key) {' % (T, T))
    w('    if (valid(r) && !r->owner) r->primaryKey = key;')
    w('}')
    w('')
    w('void %sRequireTransaction(%s *r) {' % (T, T))
    w('    if (valid(r) && r->owner) r->owner->requireTransaction();')
    w('}')
    w('')


def source_subsection_io(t, tables_by_name, w):
    """Load, Unload and Insert of each subsection, and UnloadSubsections."""
    T = t.name
    for sub in t.subs:
        subsection_load(t, sub, w)
        subsection_unload(t, sub, w)
        subsection_insert(t, sub, w)
    w('void %sUnloadSubsections(%s *r) {' % (T, T))
    if t.subs:
        for sub in t.subs:
            w('    %sUnload%s(r);' % (T, ucfirst(sub)))
    else:
        w('    (void)r;')
    w('}')
    w('')


def subsection_load(t, sub, w):
    """<Table>Load<Sub>: reads the subsection row of a stored record."""
    T, S, F = t.name, ucfirst(sub), t.sub_field(sub)
    w('bool %sLoad%s(%s *r) {' % (T, S, T))
    w('    if (!valid(r)) return false;')
    w('    %sRequireTransaction(r);' % T)
    w('    if (r->%s) return true;' % F)
    w('    if (!r->owner) return false;')
    w('    if (r->owner->mLogDemandLoading)')
    w('        SqLogDemandLoad("Loaded %s subsection %s with primary key %%u", r->primaryKey, __FILE__, __LINE__);' % (T, S))
    w('    sqlite3 *db = r->owner->connectionForCurrentThread();')
    w('    sqlite3_stmt *stmt = nullptr;')
    w('    if (r->owner->prepare(db, "SELECT * FROM %s WHERE primaryKey=?", &stmt) != 0) return false;' % t.sub_table(sub))
    w('    sqlite3_bind_int64(stmt, 1, (sqlite3_int64)r->primaryKey);')
    w('    bool ok = true;')
    w('    for (;;) {')
    w('        int rc = SqStep(stmt);')
    w('        if (rc == SQLITE_ROW) {')
    w('            if (%sRead%sRow(r, stmt) != 0) { ok = false; break; }' % (T, S))
    w('        } else {')
    w('            ok = rc == SQLITE_DONE;')
    w('            break;')
    w('        }')
    w('    }')
    w('    r->owner->release(db, stmt);')
    w('    if (!ok) return false;')
    w('    if (!r->%s) r->%s = newEmpty%s();' % (F, F, S))
    w('    return true;')
    w('}')
    w('')


def subsection_unload(t, sub, w):
    """<Table>Unload<Sub>: drops the subsection block of a stored record."""
    T, S, F = t.name, ucfirst(sub), t.sub_field(sub)
    w('void %sUnload%s(%s *r) {' % (T, S, T))
    w('    if (!valid(r) || !r->owner) return;')
    w('    %sRequireTransaction(r);' % T)
    w('    delete r->%s;' % F)
    w('    r->%s = nullptr;' % F)
    w('}')
    w('')


def row_binder_name(sub=None):
    return 'bind%sRow' % (ucfirst(sub) if sub else 'Main')


def source_row_binders(t, tables_by_name, w):
    """Binders of one record's values into a row of an INSERT, from parameter i on."""
    T = t.name
    w('namespace {')
    for sub in [None] + t.subs:
        cols = t.main_cols if sub is None else t.sub_cols(sub)
        w('int %s(sqlite3_stmt *stmt, int i, const void *record) {' % row_binder_name(sub))
        w('    const auto *r = static_cast<const %s *>(record);' % T)
        if sub is None:
            w('    int rc = r->primaryKey ? sqlite3_bind_int64(stmt, i, (sqlite3_int64)r->primaryKey)'
              ' : sqlite3_bind_null(stmt, i);')
        else:
            w('    int rc = sqlite3_bind_int64(stmt, i, (sqlite3_int64)r->primaryKey);')
        for k, c in enumerate(cols):
            expr = 'r->%s' % c.name if sub is None else 'r->%s->%s' % (t.sub_field(sub), c.name)
            w('    if (rc == 0) rc = %s;' % gen_bind(c, 'stmt', 'i + %d' % (k + 1), expr))
        w('    return rc;')
        w('}')
        w('')
    w('}  // namespace')
    w('')


def insert_text(t, sub=None):
    """The INSERT statement's text up to VALUES, and its number of columns."""
    cols = t.main_cols if sub is None else t.sub_cols(sub)
    table = t.name if sub is None else t.sub_table(sub)
    names = ','.join(['primaryKey'] + [c.name for c in cols])
    return 'INSERT INTO %s (%s) VALUES ' % (table, names), len(cols) + 1


def insert_one_row(head, count):
    return '%s(%s)' % (head, ','.join(['?'] * count))


def subsection_insert(t, sub, w):
    """<Table>Insert<Sub>: writes the subsection row."""
    T, S, F = t.name, ucfirst(sub), t.sub_field(sub)
    head, count = insert_text(t, sub)
    w('int %sInsert%s(%s *r) {' % (T, S, T))
    w('    if (!valid(r) || !r->owner || r->primaryKey == 0 || !r->%s) return -1;' % F)
    w('    sqlite3 *db = r->owner->connectionForCurrentThread();')
    w('    if (!db) return -1;')
    w('    sqlite3_stmt *stmt = nullptr;')
    w('    int rc = r->owner->prepare(db, "%s", &stmt);' % insert_one_row(head, count))
    w('    if (rc != 0) return rc;')
    w('    rc = %s(stmt, 1, r);' % row_binder_name(sub))
    w('    if (rc == 0) rc = SqStepToDone(stmt);')
    w('    r->owner->release(db, stmt);')
    w('    return rc;')
    w('}')
    w('')


def source_insert(t, tables_by_name, w):
    """Insert of the main row and its subsections."""
    T = t.name
    head, count = insert_text(t)
    w('int %sInsert(%s *r) {' % (T, T))
    w('    if (!valid(r) || !r->owner) return -1;')
    for sub in t.subs:
        w('    if (!r->%s) return -1;' % t.sub_field(sub))
    w('    sqlite3 *db = r->owner->connectionForCurrentThread();')
    w('    if (!db) return -1;')
    w('    sqlite3_stmt *stmt = nullptr;')
    w('    int rc = r->owner->prepare(db, "%s", &stmt);' % insert_one_row(head, count))
    w('    if (rc != 0) return rc;')
    w('    rc = %s(stmt, 1, r);' % row_binder_name())
    w('    if (rc == 0) rc = SqStepToDone(stmt);')
    w('    r->owner->release(db, stmt);')
    w('    if (rc != 0) return rc;')
    w('    if (r->primaryKey == 0) {')
    w('        sqlite3_int64 row = sqlite3_last_insert_rowid(db);')
    w('        if (row <= 0 || row > (sqlite3_int64)UINT32_MAX) {')
    w('            // The new key does not fit the record: take the row out again.')
    w('            sqlite3_stmt *undo = nullptr;')
    w('            if (SqPrepare(db, "DELETE FROM %s WHERE primaryKey=?", -1, &undo, nullptr) == 0) {' % T)
    w('                sqlite3_bind_int64(undo, 1, row);')
    w('                SqStepToDone(undo);')
    w('            }')
    w('            sqlite3_finalize(undo);')
    w('            return SQLITE_FULL;')
    w('        }')
    w('        r->primaryKey = (DatabaseKey)row;')
    w('    }')
    for sub in t.subs:
        w('    rc = %sInsert%s(r);' % (T, ucfirst(sub)))
        w('    if (rc != 0) return rc;')
    w('    return 0;')
    w('}')
    w('')


def source_deferred(t, tables_by_name, w):
    """The writers of deferred inserts: a full batch of records, or one."""
    T = t.name
    parts = [None] + t.subs
    w('namespace {')
    w('int insertBatch(SqDB *owner, void *const *records) {')
    w('    int rc = 0;')
    for sub in parts:
        head, count = insert_text(t, sub)
        text = 'text' + (ucfirst(sub) if sub else 'Main')
        w('    static const std::string %s = SqBatchInsertText("%s", %d, kSqDeferredBatch);' % (text, head, count))
        w('    if (rc == 0) rc = SqInsertBatch(owner, %s, records, %d, %s);' % (text, count, row_binder_name(sub)))
    w('    return rc;')
    w('}')
    w('')
    w('int insertOne(SqDB *, void *record) { return %sInsert(static_cast<%s *>(record)); }' % (T, T))
    w('')
    tables = [t.name] + [t.sub_table(sub) for sub in t.subs]
    w('const char *const kTables[] = {%s};' % ', '.join(c_string(x) for x in tables))
    w('const SqDeferredTable kDeferred = {kTables, %d, insertBatch, insertOne};' % len(tables))
    w('}  // namespace')
    w('')


def source_delete(t, tables_by_name, w):
    """Delete."""
    T = t.name
    w('int %sDelete(%s *r) {' % (T, T))
    w('    if (!valid(r) || !r->owner) return -1;')
    w('    sqlite3 *db = r->owner->connectionForCurrentThread();')
    w('    if (!db) return -1;')
    for sub in t.subs:
        w('    if (!%sLoad%s(r)) return -1;' % (T, ucfirst(sub)))
    w('    int rc = r->owner->runWithKey(db, "DELETE FROM %s WHERE primaryKey=?", r->primaryKey);' % T)
    for sub in t.subs:
        w('    if (rc == 0) rc = r->owner->runWithKey(db, "DELETE FROM %s WHERE primaryKey=?", r->primaryKey);' % t.sub_table(sub))
    w('    return rc;')
    w('}')
    w('')


def source_backup_dictionary(t, tables_by_name, w):
    """BackupDictionary."""
    T = t.name
    w('Ref<NSMutableDictionary> %sBackupDictionary(%s *r, bool omitNil) {' % (T, T))
    w('    if (!valid(r)) return nullptr;')
    for sub in t.subs:
        w('    if (!r->%s && !%sLoad%s(r)) return nullptr;' % (t.sub_field(sub), T, ucfirst(sub)))
    w('    auto d = NSMutableDictionary::dictionaryWithCapacity(%d);' % (1 + sum(not c.never_stored for c in t.data)))
    w('    SqDictSetUInt32(d.get(), "primaryKey", r->primaryKey);')
    for c in t.data:
        if c.never_stored:
            continue
        f = t.field(c)
        if c.is_object:
            w('    SqBackupDictionarySetValue(d.get(), %s, %s.get(), !omitNil, %s);' % (
                c_string(c.name), f, 'true' if c.kind == 'object' else 'false'))
        else:
            w('    %s(d.get(), %s, %s);' % (DICT_SET[c.kind], c_string(c.name), f))
    w('    return d;')
    w('}')
    w('')


def source_setters(t, tables_by_name, w):
    """The setter of each column."""
    for c in t.data:
        column_setter(t, c, tables_by_name, w)


def column_setter(t, c, tables_by_name, w):
    """Set<Column>: checks, the UPDATE when the record is stored, then the field."""
    T = t.name
    f = t.field(c)
    w('int %sSet%s(%s *r, %s value) {' % (T, c.Name, T, PARAM[c.kind]))
    w('    if (!valid(r)) return 0;')
    if not c.in_main:
        w('    if (!r->%s && !%sLoad%s(r)) return 0;' % (t.sub_field(c.sub), T, ucfirst(c.sub)))
    w('    if (%s) return 0;' % gen_equal(c, f, 'value.get()' if c.is_object else 'value'))
    if c.ref_table:
        rt = tables_by_name[c.ref_table]
        w('    if (r->owner && value != 0 && !r->owner->%sForKey(value)) return 0;' % rt.lshort)
        w('    r->%sCache = nullptr;' % c.name)
    if c.unique == '1' and c.kind == 'string':
        w('    if (value && r->owner && r->owner->first%sKeyWith%s(value) != 0) return 0;' % (t.short, c.Name))
    if c.is_object:
        w('    %s stored = %s;' % (c.ctype, gen_copy(c, 'value.get()')))
        val = 'stored'
    else:
        val = 'value'
    w('    int changes = 1;')
    w('    if (r->owner) {')
    w('        sqlite3 *db = r->owner->connectionForCurrentThread();')
    w('        if (!db) return -1;')
    w('        sqlite3_stmt *stmt = nullptr;')
    w('        int rc = r->owner->prepare(db, "UPDATE %s SET %s=? WHERE primaryKey=?", &stmt);' % (t.sql_table(c), c.name))
    w('        if (rc == 0) rc = %s;' % gen_bind(c, 'stmt', 1, val))
    w('        if (rc == 0) rc = sqlite3_bind_int64(stmt, 2, (sqlite3_int64)r->primaryKey);')
    w('        if (rc == 0) rc = SqStepToDone(stmt);')
    w('        if (rc == 0) changes = sqlite3_changes(db);')
    w('        r->owner->release(db, stmt);')
    w('        if (rc != 0) return -1;')
    if c.marks:
        w('        if (r->changeMask == 0) r->owner->m%sChangedSet.insert(r);' % t.short)
    w('    }')
    if c.is_object:
        w('    %s = std::move(stored);' % f)
    else:
        w('    %s = value;' % f)
    if c.bitval:
        w('    r->changeMask |= 0x%xu;' % c.bitval)
    if not c.in_main:
        w('    if (r->owner && changes == 0 && %sInsert%s(r) != 0) return -1;' % (T, ucfirst(c.sub)))
    else:
        w('    (void)changes;')
    w('    return 1;')
    w('}')
    w('')


def source_reference_records(t, tables_by_name, w):
    """Set<Column>Record and <Column>Record of each reference to another table."""
    T = t.name
    for c in t.refs:
        rt = tables_by_name[c.ref_table]
        w('int %sSet%sRecord(%s *r, %s *record) {' % (T, c.Name, T, c.ref_table))
        w('    if (!record || record->tag != k%sTag) return 0;' % c.ref_table)
        w('    return %sSet%s(r, record->primaryKey);' % (T, c.Name))
        w('}')
        w('')
        w('%s *%s%sRecord(%s *r) {' % (c.ref_table, T, c.Name, T))
        w('    if (!valid(r) || !r->owner || r->%s == 0) return nullptr;' % c.name)
        w('    if (!r->%sCache) r->%sCache = r->owner->%sForKey(r->%s);' % (c.name, c.name, rt.lshort, c.name))
        w('    return r->%sCache;' % c.name)
        w('}')
        w('')


def source_object_copies(t, tables_by_name, w):
    """Copy<Column>: a deep mutable copy of each object column."""
    T = t.name
    for c in t.data:
        if c.kind == 'object':
            w('Ref<NSObject> %sCopy%s(%s *r) {' % (T, c.Name, T))
            w('    if (!valid(r)) return nullptr;')
            if not c.in_main:
                w('    if (!r->%s && !%sLoad%s(r)) return nullptr;' % (t.sub_field(c.sub), T, ucfirst(c.sub)))
            w('    return SqDeepCopyMutable(%s.get());' % t.field(c))
            w('}')
            w('')


def source_subsection_getters(t, tables_by_name, w):
    """Getters of the columns kept in subsections, which load them on demand."""
    T = t.name
    for c in t.data:
        if c.in_main:
            continue
        S = ucfirst(c.sub)
        if c.kind == 'string':
            w('Ref<NSString> %s%s(%s *r, bool emptyIfNil) {' % (T, c.Name, T))
            w('    if (!valid(r) || (!r->%s && !%sLoad%s(r))) return emptyIfNil ? SqConstantString("") : nullptr;' % (t.sub_field(c.sub), T, S))
            w('    if (!%s && emptyIfNil) return SqConstantString("");' % t.field(c))
            w('    return %s;' % t.field(c))
        else:
            w('%s %s%s(%s *r) {' % (c.ctype, T, c.Name, T))
            w('    if (!valid(r) || (!r->%s && !%sLoad%s(r))) return {};' % (t.sub_field(c.sub), T, S))
            w('    return %s;' % t.field(c))
        w('}')
        w('')


def source_copy_from(t, tables_by_name, w):
    """CopyFrom, sorting and CanDelete."""
    T = t.name
    w('void %sCopyFrom(%s *r, %s *source) {' % (T, T, T))
    w('    if (!valid(r) || !valid(source)) return;')
    for c in t.data:
        if c.in_main:
            v = 'source->%s' % c.name
            if c.is_object:
                v += '.get()'
        else:
            if c.kind == 'string':
                v = '%s%s(source, false).get()' % (T, c.Name)
            elif c.is_object:
                v = '%s%s(source).get()' % (T, c.Name)
            else:
                v = '%s%s(source)' % (T, c.Name)
        w('    %sSet%s(r, %s);' % (T, c.Name, v))
    w('}')
    w('')
    w('void %sMarkChanged(%s *r, uint32_t bits) {' % (T, T))
    w('    if (!valid(r)) return;')
    w('    if (r->owner && r->changeMask == 0) r->owner->m%sChangedSet.insert(r);' % t.short)
    w('    r->changeMask |= bits;')
    w('}')
    w('')
    w('void %sSortRecords(std::vector<%s *> &records, bool (*compare)(%s *, %s *)) {' % (T, T, T, T))
    w('    std::sort(records.begin(), records.end(), compare);')
    w('}')
    w('')
    w('void %sSortRecords(bool (*compare)(%s *, %s *), std::vector<%s *> &records) {' % (T, T, T, T))
    w('    std::sort(records.begin(), records.end(), compare);')
    w('}')
    w('')
    if not t.custom_can_delete:
        w('bool %sCanDelete(%s *r) { return valid(r) && r->owner != nullptr; }' % (T, T))
        w('')


def reflection_get_value(t, w):
    """getValue: a column of a record as an SqValue."""
    T = t.name
    w('SqValue getValue(void *p, size_t column) {')
    w('    auto *r = static_cast<%s *>(p);' % T)
    w('    switch (column) {')
    w('    case 0: return SqValue::integer(r->primaryKey);')
    for i, c in enumerate(t.data):
        if c.in_main:
            acc = 'r->%s' % c.name
        elif c.kind == 'string':
            acc = '%s%s(r, false)' % (T, c.Name)
        else:
            acc = '%s%s(r)' % (T, c.Name)
        if VALUE_KIND[c.kind] == 'Int':
            w('    case %d: return SqValue::integer((int64_t)%s);' % (i + 1, acc))
        elif VALUE_KIND[c.kind] == 'Real':
            w('    case %d: return SqValue::real((double)%s);' % (i + 1, acc))
        else:
            w('    case %d: return SqValue::object(%s);' % (i + 1, acc))
    w('    default: return SqValue();')
    w('    }')
    w('}')
    w('')


def reflection_set_value(t, w):
    """setValue: a column of a record from an SqValue, through its setter."""
    T = t.name
    w('int setValue(void *p, size_t column, const SqValue &v) {')
    w('    auto *r = static_cast<%s *>(p);' % T)
    w('    switch (column) {')
    for i, c in enumerate(t.data):
        if VALUE_KIND[c.kind] == 'Int':
            arg = '(%s)v.integerValue()' % PARAM[c.kind] if c.kind != 'bool' else 'v.integerValue() != 0'
        elif VALUE_KIND[c.kind] == 'Real':
            arg = '(%s)v.realValue()' % PARAM[c.kind]
        elif c.kind == 'string':
            arg = 'SqValueString(v)'
        elif c.kind == 'data':
            arg = 'SqValueData(v)'
        else:
            arg = 'v.objectValue()'
        w('    case %d: return %sSet%s(r, %s);' % (i + 1, T, c.Name, arg))
    w('    default: return 0;')
    w('    }')
    w('}')
    w('')


def source_reflection(t, tables_by_name, w):
    """The reflection table (SqTableInfo) and the functions it points to."""
    T = t.name
    w('namespace {')
    reflection_get_value(t, w)
    reflection_set_value(t, w)
    w('void *createRecord() { return %sCreate(); }' % T)
    w('void freeRecord(void *p) { %sFree(static_cast<%s *>(p)); }' % (T, T))
    has_validate = bool(t.refs) or any(c.unique == '1' and c.kind == 'string' for c in t.data)
    w('bool addRecord(SqDB *db, void *p, bool validate) {')
    if has_validate:
        w('    return db->add%s(static_cast<%s *>(p), validate);' % (t.short, T))
    else:
        w('    (void)validate;')
        w('    return db->add%s(static_cast<%s *>(p));' % (t.short, T))
    w('}')
    w('void *recordForKey(SqDB *db, DatabaseKey key) { return db->%sForKey(key); }' % t.lshort)
    w('DatabaseKey recordKey(void *p) { return static_cast<%s *>(p)->primaryKey; }' % T)
    w('void *createFromDictionary(NSDictionary *d, bool unarchive) { return %sCreateFromDictionary(d, unarchive); }' % T)
    w('Ref<NSMutableDictionary> backupDictionary(void *p, bool omitNil) {')
    w('    return %sBackupDictionary(static_cast<%s *>(p), omitNil);' % (T, T))
    w('}')
    w('void unloadSubsections(void *p) { %sUnloadSubsections(static_cast<%s *>(p)); }' % (T, T))
    w('void forgetRecord(SqDB *db, void *p) {')
    w('    auto *r = static_cast<%s *>(p);' % T)
    w('    auto it = db->m%sMap.find(r->primaryKey);' % t.short)
    w('    if (it != db->m%sMap.end() && it->second == r) db->m%sMap.erase(it);' % (t.short, t.short))
    w('    db->m%sChangedSet.erase(r);' % t.short)
    w('    r->owner = nullptr;')
    w('}')
    w('}  // namespace')
    w('')
    w('const SqTableInfo &%sTableInfo() {' % T)
    w('    static const SqTableInfo info = {%d, %s, %s, k%sTag, kColumns, %d, getValue, setValue, createRecord, freeRecord, addRecord, recordForKey, recordKey, createFromDictionary, backupDictionary, unloadSubsections, forgetRecord};' % (
        t.number, c_string(T), 'true' if t.offline else 'false', T, len(t.columns)))
    w('    return info;')
    w('}')
    w('')


SOURCE_PARTS = (
    source_prologue,
    source_columns,
    source_empty_subsections,
    source_description,
    source_init,
    source_create,
    source_create_from_dictionary,
    source_read_rows,
    source_destroy,
    source_row_binders,
    source_subsection_io,
    source_insert,
    source_deferred,
    source_delete,
    source_backup_dictionary,
    source_setters,
    source_reference_records,
    source_object_copies,
    source_subsection_getters,
    source_copy_from,
    source_reflection,
)


def gen_source(t, tables_by_name):
    """One table's record code, followed by its members of SqDB."""
    o = []
    for part in SOURCE_PARTS:
        part(t, tables_by_name, o.append)
    o.extend(gen_engine_members(t, tables_by_name))
    return '\n'.join(o) + '\n'


def engine_heading(t, tables_by_name, w):
    """The heading of the members."""
    T = t.name
    w('// ---- SqDB members of table %s' % T)
    w('')


def engine_add(t, tables_by_name, w):
    """SqDB::add<Table>."""
    T, N = t.name, t.short
    if t.refs or any(c.unique == '1' and c.kind == 'string' for c in t.data):
        w('bool SqDB::add%s(%s *record, bool validate) {' % (N, T))
    else:
        w('bool SqDB::add%s(%s *record) {' % (N, T))
    w('    if (!valid(record) || record->owner) return false;')
    if t.refs:
        w('    if (validate) {')
        for c in t.refs:
            rt = tables_by_name[c.ref_table]
            w('        if (record->%s != 0 && !%sForKey(record->%s)) return false;' % (c.name, rt.lshort, c.name))
        w('    }')
    for c in t.data:
        if c.unique == '1' and c.kind == 'string':
            w('    if (validate && record->%s && first%sKeyWith%s(record->%s) != 0) return false;' % (c.name, N, c.Name, c.name))
    w('    record->owner = this;')
    ready = ''.join('record->%s && ' % t.sub_field(sub) for sub in t.subs)
    w('    const DatabaseKey given = record->primaryKey;')
    w('    if (%sdefersInsert(kDeferred, record->primaryKey)) {' % ready)
    w('        if (m%sMap.emplace(record->primaryKey, record).second) {' % N)
    w('            deferInsert(kDeferred, record);')
    w('            record->changeMask = 0xffffffffu;')
    w('            m%sChangedSet.insert(record);' % N)
    w('            return true;')
    w('        }')
    w('        record->primaryKey = given;')
    w('    }')
    w('    if (%sInsert(record) != 0) {' % T)
    w('        record->owner = nullptr;')
    w('        return false;')
    w('    }')
    w('    if (!m%sMap.emplace(record->primaryKey, record).second) {' % N)
    w('        // A record the engine still holds has this key (its row was rolled')
    w('        // back): undo the insert and leave the new record with the caller.')
    w('        %sDelete(record);' % T)
    w('        record->owner = nullptr;')
    w('        return false;')
    w('    }')
    w('    record->changeMask = 0xffffffffu;')
    w('    m%sChangedSet.insert(record);' % N)
    w('    return true;')
    w('}')
    w('')


def engine_for_key(t, tables_by_name, w):
    """SqDB::<table>ForKey and its kin: from memory, or from the file for tables kept there."""
    if t.offline:
        engine_for_key_from_file(t, w)
    else:
        engine_for_key_in_memory(t, w)


def engine_for_key_in_memory(t, w):
    """<table>ForKey, <tables>ForKeys, all<Tables> and all<Table>Keys of a table kept in memory."""
    T, N, n, P, lP = t.name, t.short, t.lshort, t.plural, t.lplural
    w('%s *SqDB::%sForKey(DatabaseKey key) {' % (T, n))
    w('    auto it = m%sMap.find(key);' % N)
    w('    return it == m%sMap.end() ? nullptr : it->second;' % N)
    w('}')
    w('')
    w('void SqDB::%sForKeys(const KeyList &keys, std::vector<%s *> &records) {' % (lP, T))
    w('    records.clear();')
    w('    records.reserve(keys.size());')
    w('    for (DatabaseKey key : keys) {')
    w('        auto it = m%sMap.find(key);' % N)
    w('        if (it != m%sMap.end()) records.push_back(it->second);' % N)
    w('    }')
    w('}')
    w('')
    w('void SqDB::all%s(std::vector<%s *> &records) {' % (P, T))
    w('    records.clear();')
    w('    records.reserve(m%sMap.size());' % N)
    w('    for (auto &entry : m%sMap) records.push_back(entry.second);' % N)
    w('}')
    w('')
    if t.all_keys:
        w('void SqDB::all%sKeys(KeyList &keys) {' % N)
        w('    keys.clear();')
        w('    keys.reserve(m%sMap.size());' % N)
        w('    for (auto &entry : m%sMap) keys.push_back(entry.first);' % N)
        w('}')
        w('')


def engine_for_key_from_file(t, w):
    """<table>ForKey and <tables>ForKeys of a table read from the file on demand."""
    T, N, n, lP = t.name, t.short, t.lshort, t.lplural
    w('%s *SqDB::%sForKey(DatabaseKey key) {' % (T, n))
    w('    auto it = m%sMap.find(key);' % N)
    w('    if (it != m%sMap.end() && it->second) return it->second;' % N)
    w('    sqlite3 *db = connectionForCurrentThread();')
    w('    sqlite3_stmt *stmt = nullptr;')
    w('    if (prepare(db, "SELECT * FROM %s WHERE primaryKey=?", &stmt) != 0) return nullptr;' % T)
    w('    sqlite3_bind_int64(stmt, 1, (sqlite3_int64)key);')
    w('    %s *record = nullptr;' % T)
    w('    if (SqStep(stmt) == SQLITE_ROW) {')
    w('        record = new %s();' % T)
    w('        %sInit(record, true);' % T)
    w('        if (%sReadRow(record, stmt) != 0) {' % T)
    w('            %sFree(record);' % T)
    w('            record = nullptr;')
    w('        } else {')
    w('            record->owner = this;')
    w('            m%sMap[record->primaryKey] = record;' % N)
    w('        }')
    w('    }')
    w('    release(db, stmt);')
    w('    return record;')
    w('}')
    w('')
    w('void SqDB::%sForKeys(const KeyList &keys, std::vector<%s *> &records) {' % (lP, T))
    w('    records.clear();')
    w('    records.reserve(keys.size());')
    w('    for (DatabaseKey key : keys)')
    w('        if (%s *record = %sForKey(key)) records.push_back(record);' % (T, n))
    w('}')
    w('')


def engine_remove(t, tables_by_name, w):
    """SqDB::remove<Table>."""
    T, N, n = t.name, t.short, t.lshort
    w('bool SqDB::remove%s(%s *record) {' % (N, T))
    w('    if (!record || !%sForKey(record->primaryKey)) return false;' % n)
    w('    if (!%sCanDelete(record)) return false;' % T)
    w('    if (%sDelete(record) != 0) return false;' % T)
    w('    m%sMap.erase(record->primaryKey);' % N)
    w('    m%sChangedSet.erase(record);' % N)
    w('    record->owner = nullptr;')
    w('    return true;')
    w('}')
    w('')


def engine_take_changes(t, tables_by_name, w):
    """Taking the changed records."""
    T, N, n, P = t.name, t.short, t.lshort, t.plural
    w('bool SqDB::take%sChanges(SqDBChangeSet &changes) {' % N)
    w('    changes.changed%s.assign(m%sChangedSet.begin(), m%sChangedSet.end());' % (P, N, N))
    w('    changes.%sChangeMask = 0;' % n)
    w('    if (m%sChangedSet.empty()) return false;' % N)
    w('    m%sChangedSet.clear();' % N)
    w('    for (%s *record : changes.changed%s) {' % (T, P))
    w('        changes.%sChangeMask |= record->changeMask;' % n)
    w('        record->changeMask = 0;')
    w('    }')
    w('    return true;')
    w('}')
    w('')
    w('void SqDB::destroyAll%s() {' % t.destroy_name)
    w('    for (auto &entry : m%sMap) {' % N)
    w('        if (valid(entry.second)) %sFree(entry.second);' % T)
    w('    }')
    w('    m%sMap.clear();' % N)
    w('    m%sChangedSet.clear();' % N)
    w('}')
    w('')


def engine_bulk_loaders(t, tables_by_name, w):
    """load<Tables> and the bulk loaders of subsections (tables kept in memory)."""
    T, N, P = t.name, t.short, t.plural
    if t.offline:
        return
    w('int SqDB::load%s(const char *predicate) {' % P)
    w('    if (!m%sMap.empty()) return -1;' % N)
    w('    sqlite3 *db = connectionForCurrentThread();')
    w('    std::string sql = "SELECT * FROM %s";' % T)
    w('    if (predicate) { sql += " WHERE "; sql += predicate; }')
    w('    sqlite3_stmt *stmt = nullptr;')
    w('    int rc = SqPrepare(db, sql.c_str(), -1, &stmt, nullptr);')
    w('    if (rc != 0) return rc;')
    w('    for (;;) {')
    w('        rc = SqStep(stmt);')
    w('        if (rc != SQLITE_ROW) break;')
    w('        auto *record = new %s();' % T)
    w('        %sInit(record, false);' % T)
    w('        rc = %sReadRow(record, stmt);' % T)
    w('        if (rc != 0) {')
    w('            %sFree(record);' % T)
    w('            break;')
    w('        }')
    w('        record->owner = this;')
    # The rows come in key order: each goes in at the end of the map.
    w('        const size_t held = m%sMap.size();' % N)
    w('        m%sMap.emplace_hint(m%sMap.end(), record->primaryKey, record);' % (N, N))
    w('        if (m%sMap.size() == held) %sFree(record);' % (N, T))
    w('    }')
    w('    sqlite3_finalize(stmt);')
    w('    return rc == SQLITE_DONE ? 0 : rc;')
    w('}')
    w('')
    for sub in t.subs:
        if sub in t.no_bulk:
            continue
        S = ucfirst(sub)
        w('int SqDB::load%s%s(const char *predicate) {' % (N, S))
        w('    sqlite3 *db = connectionForCurrentThread();')
        w('    if (!db) return -1;')
        w('    std::string sql = "SELECT * FROM %s";' % t.sub_table(sub))
        w('    if (predicate) { sql += " WHERE "; sql += predicate; }')
        w('    sqlite3_stmt *stmt = nullptr;')
        w('    if (SqPrepare(db, sql.c_str(), -1, &stmt, nullptr) != 0) return 0;')
        w('    while (SqStep(stmt) == SQLITE_ROW) {')
        w('        auto it = m%sMap.find((DatabaseKey)sqlite3_column_int64(stmt, 0));' % N)
        w('        if (it != m%sMap.end() && !it->second->%s) %sRead%sRow(it->second, stmt);' % (N, t.sub_field(sub), T, S))
        w('    }')
        w('    sqlite3_finalize(stmt);')
        w('    return 0;')
        w('}')
        w('')


def engine_key_queries(t, tables_by_name, w):
    """<table>KeysWhere and first<Table>KeyWhere (tables kept in memory)."""
    T, N, n = t.name, t.short, t.lshort
    if t.offline:
        return
    w('int SqDB::%sKeysWhere(const char *predicate, KeyList &keys) {' % n)
    w('    std::string sql = "SELECT primaryKey FROM %s WHERE ";' % T)
    w('    sql += predicate ? predicate : "";')
    w('    return SqSelectKeys(connectionForCurrentThread(), sql.c_str(), keys, 1);')
    w('}')
    w('')
    w('DatabaseKey SqDB::first%sKeyWhere(const char *predicate) {' % N)
    w('    std::string sql = "SELECT primaryKey FROM %s WHERE ";' % T)
    w('    sql += predicate ? predicate : "";')
    w('    sql += " LIMIT 1";')
    w('    DatabaseKey key = 0;')
    w('    SqSelectFirstKey(connectionForCurrentThread(), sql.c_str(), &key);')
    w('    return key;')
    w('}')
    w('')


def engine_record_queries(t, tables_by_name, w):
    """<tables>Where and first<Table>Where."""
    T, N, n, lP = t.name, t.short, t.lshort, t.lplural
    w('void SqDB::%sWhere(const char *predicate, std::vector<%s *> &records) {' % (lP, T))
    w('    records.clear();')
    w('    KeyList keys;')
    w('    std::string sql = "SELECT primaryKey FROM %s WHERE ";' % T)
    w('    sql += predicate ? predicate : "";')
    w('    if (SqSelectKeys(connectionForCurrentThread(), sql.c_str(), keys, 1) == 0) %sForKeys(keys, records);' % lP)
    w('}')
    w('')
    if t.first_where:
        w('%s *SqDB::first%sWhere(const char *predicate) {' % (T, N))
        w('    std::string sql = "SELECT primaryKey FROM %s WHERE ";' % T)
        w('    sql += predicate ? predicate : "";')
        w('    sql += " LIMIT 1";')
        w('    DatabaseKey key = 0;')
        w('    if (SqSelectFirstKey(connectionForCurrentThread(), sql.c_str(), &key) != 0 || key == 0) return nullptr;')
        w('    return %sForKey(key);' % n)
        w('}')
        w('')


def engine_column_lookups(t, tables_by_name, w):
    """Lookups by column value."""
    T, N, P, lP = t.name, t.short, t.plural, t.lplural
    for c in t.data:
        if c.unique == '1':
            continue
        lp = c.lookup_format()
        sql = 'SELECT primaryKey FROM %s WHERE %s=?' % (t.sql_table(c), c.name)
        w('int SqDB::find%sKeysWhere%s(%s value, KeyList &keys) {' % (N, c.Name, lp))
        w('    keys.clear();')
        w('    return SqSelectKeysWhere(connectionForCurrentThread(), "%s", keys, [&](sqlite3_stmt *stmt) {' % sql)
        if lp == 'uint32_t':
            w('        return sqlite3_bind_int64(stmt, 1, (sqlite3_int64)value);')
        elif lp == 'int32_t':
            w('        return sqlite3_bind_int64(stmt, 1, (sqlite3_int64)value);')
        elif lp == 'uint64_t':
            w('        return sqlite3_bind_int64(stmt, 1, (sqlite3_int64)value);')
        elif lp == 'double':
            if c.kind == 'float':
                w('        return sqlite3_bind_double(stmt, 1, (double)(float)value);')
            else:
                w('        return sqlite3_bind_double(stmt, 1, value);')
        else:
            w('        return SqBindDescriptionText(stmt, 1, value.get());')
        w('    });')
        w('}')
        w('')
        w('void SqDB::find%sWhere%s(%s value, std::vector<%s *> &records) {' % (P, c.Name, lp, T))
        w('    records.clear();')
        w('    KeyList keys;')
        w('    find%sKeysWhere%s(value, keys);' % (N, c.Name))
        w('    %sForKeys(keys, records);' % lP)
        w('}')
        w('')


def engine_unique_lookups(t, tables_by_name, w):
    """Lookups by unique column value."""
    T, N, n = t.name, t.short, t.lshort
    for c in t.data:
        if c.unique != '1':
            continue
        U = c.Name[2:] if c.Name.startswith('Sq') else c.Name
        lp = 'const id &' if c.is_object else 'DatabaseKey'
        w('DatabaseKey SqDB::first%sKeyWith%s(%s value) {' % (N, U, lp))
        w('    KeyList keys;')
        w('    SqSelectKeysWhere(connectionForCurrentThread(), "SELECT primaryKey FROM %s WHERE %s=? LIMIT 1", keys, [&](sqlite3_stmt *stmt) {' % (t.sql_table(c), c.name))
        if c.is_object:
            w('        return SqBindDescriptionText(stmt, 1, value.get());')
        else:
            w('        return sqlite3_bind_int64(stmt, 1, (sqlite3_int64)value);')
        w('    });')
        w('    return keys.empty() ? 0 : keys.front();')
        w('}')
        w('')
        w('%s *SqDB::%sWith%s(%s value) {' % (T, n, U, lp))
        w('    DatabaseKey key = first%sKeyWith%s(value);' % (N, U))
        w('    return key ? %sForKey(key) : nullptr;' % n)
        w('}')
        w('')


ENGINE_PARTS = (
    engine_heading,
    engine_add,
    engine_for_key,
    engine_remove,
    engine_take_changes,
    engine_bulk_loaders,
    engine_key_queries,
    engine_record_queries,
    engine_column_lookups,
    engine_unique_lookups,
)


def gen_engine_members(t, tables_by_name):
    """Per-table members of SqDB, implemented beside the record code."""
    o = []
    for part in ENGINE_PARTS:
        part(t, tables_by_name, o.append)
    return o


def gen_members_inc(tables):
    o = ['// Generated from SqDB/Schema/tables.json by SqDB/Schema/generate.py; do not edit.',
         '// Per-table members of class SqDB (included inside the class body).', '']
    w = o.append
    for t in tables:
        T, N, n, P, lP = t.name, t.short, t.lshort, t.plural, t.lplural
        w('    // %02d %s' % (t.number, T))
        w('    std::map<DatabaseKey, %s *> m%sMap;' % (T, N))
        w('    std::set<%s *> m%sChangedSet;' % (T, N))
        if t.refs or any(c.unique == '1' and c.kind == 'string' for c in t.data):
            w('    bool add%s(%s *record, bool validate);' % (N, T))
        else:
            w('    bool add%s(%s *record);' % (N, T))
        w('    %s *%sForKey(DatabaseKey key);' % (T, n))
        w('    void %sForKeys(const KeyList &keys, std::vector<%s *> &records);' % (lP, T))
        if not t.offline:
            w('    void all%s(std::vector<%s *> &records);' % (P, T))
            if t.all_keys:
                w('    void all%sKeys(KeyList &keys);' % N)
            w('    int load%s(const char *predicate = nullptr);' % P)
            for sub in t.subs:
                if sub not in t.no_bulk:
                    w('    int load%s%s(const char *predicate = nullptr);' % (N, ucfirst(sub)))
            w('    int %sKeysWhere(const char *predicate, KeyList &keys);' % n)
            w('    DatabaseKey first%sKeyWhere(const char *predicate);' % N)
        w('    bool remove%s(%s *record);' % (N, T))
        w('    bool take%sChanges(SqDBChangeSet &changes);' % N)
        w('    void destroyAll%s();' % t.destroy_name)
        w('    void %sWhere(const char *predicate, std::vector<%s *> &records);' % (lP, T))
        if t.first_where:
            w('    %s *first%sWhere(const char *predicate);' % (T, N))
        for c in t.data:
            if c.unique == '1':
                U = c.Name[2:] if c.Name.startswith('Sq') else c.Name
                lp = 'const id &' if c.is_object else 'DatabaseKey'
                w('    DatabaseKey first%sKeyWith%s(%s value);' % (N, U, lp))
                w('    %s *%sWith%s(%s value);' % (T, n, U, lp))
                continue
            lp = c.lookup_format()
            w('    int find%sKeysWhere%s(%s value, KeyList &keys);' % (N, c.Name, lp))
            w('    void find%sWhere%s(%s value, std::vector<%s *> &records);' % (P, c.Name, lp, T))
        w('')
    w('    // Every table, in table-number order.')
    w('    void destroyAllTables() {')
    for t in tables:
        w('        destroyAll%s();' % t.destroy_name)
    w('    }')
    w('    bool takeAllTableChanges(SqDBChangeSet &changes) {')
    w('        bool any = false;')
    for t in tables:
        w('        any = take%sChanges(changes) || any;' % t.short)
    w('        return any;')
    w('    }')
    w('    // Loads the tables read at open, in table-number order; stops at the first failure.')
    w('    int loadOnlineTables() {')
    w('        int rc = 0;')
    for t in tables:
        if not t.offline:
            w('        if ((rc = load%s()) != 0) return rc;' % t.plural)
    w('        return rc;')
    w('    }')
    return '\n'.join(o) + '\n'


def gen_types_h(tables):
    o = ['// Generated from SqDB/Schema/tables.json by SqDB/Schema/generate.py; do not edit.',
         '#pragma once', '#include "SqDB/SqTypes.h"', '', '#include <vector>', '']
    for t in tables:
        o.append('struct %s;' % t.name)
    o.append('')
    o.append('inline constexpr int kSqTableCount = %d;' % len(tables))
    o.append('')
    o.append('// The records of each table changed in one transaction, with the OR of')
    o.append('// their change masks.')
    o.append('struct SqDBChangeSet {')
    for t in tables:
        o.append('    std::vector<%s *> changed%s;' % (t.name, t.plural))
        o.append('    uint32_t %sChangeMask = 0;' % t.lshort)
    o.append('};')
    return '\n'.join(o) + '\n'


def gen_records_h(tables):
    o = ['// Generated from SqDB/Schema/tables.json by SqDB/Schema/generate.py; do not edit.',
         '#pragma once']
    for t in tables:
        o.append('#include "SqDB/Generated/%s.h"' % t.name)
    o.append('')
    o.append('// Metadata of every table, in table-number order.')
    o.append('const SqTableInfo &SqTableInfoAt(int number);')
    o.append('// The join descriptions (first, second, relationships, ordered, many to one).')
    o.append('const SqJoinInfo *SqJoinInfos(size_t *count);')
    o.append('int SqSchemaVersionCompiled();')
    return '\n'.join(o) + '\n'


def gen_schema_cpp(tables, joins, version):
    o = ['// Generated from SqDB/Schema/tables.json by SqDB/Schema/generate.py; do not edit.',
         '#include "SqDB/Generated/SqRecords.h"', '']
    o.append('const SqTableInfo &SqTableInfoAt(int number) {')
    o.append('    static const SqTableInfo *const infos[] = {')
    for t in tables:
        o.append('        &%sTableInfo(),' % t.name)
    o.append('    };')
    o.append('    return *infos[number];')
    o.append('}')
    o.append('')
    o.append('const SqJoinInfo *SqJoinInfos(size_t *count) {')
    o.append('    static const SqJoinInfo joins[] = {')
    for j in joins:
        o.append('        {%s, %s, %s, %s, %s, %s},' % tuple(c_string(j[k]) for k in (
            'first', 'second', 'first relationship', 'second relationship',
            'second relationship ordered', 'many to one')))
    o.append('    };')
    o.append('    *count = %d;' % len(joins))
    o.append('    return joins;')
    o.append('}')
    o.append('')
    o.append('int SqSchemaVersionCompiled() { return %d; }' % version)
    return '\n'.join(o) + '\n'


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w') as f:
        f.write(text)


def main():
    src, out = sys.argv[1], sys.argv[2]
    with open(src) as f:
        d = json.load(f)
    symbols = d['symbols']
    tables = [Table(t, symbols) for t in d['tables']]
    for i, t in enumerate(tables):
        assert t.number == i, t.name
    by_name = {t.name: t for t in tables}
    os.makedirs(out, exist_ok=True)
    for t in tables:
        write_if_changed(os.path.join(out, t.name + '.h'), gen_header(t, by_name))
        write_if_changed(os.path.join(out, t.name + '.cpp'), gen_source(t, by_name))
    write_if_changed(os.path.join(out, 'SqDBMembers.inc'), gen_members_inc(tables))
    write_if_changed(os.path.join(out, 'SqRecordTypes.h'), gen_types_h(tables))
    write_if_changed(os.path.join(out, 'SqRecords.h'), gen_records_h(tables))
    write_if_changed(os.path.join(out, 'SqSchemaTables.cpp'), gen_schema_cpp(tables, d['joins'], d['SchemaVersion']))


if __name__ == '__main__':
    main()

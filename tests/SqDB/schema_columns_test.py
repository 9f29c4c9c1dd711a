#!/usr/bin/env python3
"""The library database layout as other programs see it.

Usage: schema_columns_test.py KRTOOL COLUMNS_FIXTURE TABLES_JSON

1. The column lists of the fixture are those the table description
   (tables.json) yields by the schema creation's rules, so that a drift of
   either shows.
2. `krtool create-db` and `krtool copy-db` make exactly the fixture's tables,
   each with exactly its columns in their order (PRAGMA table_info).
3. A library written by an earlier build (SqFilterAlbum with a seventh
   column rollKey, added by ALTER TABLE) and one written by another program
   from the fixture alone are opened with their tables loaded (`krtool
   backup-db`) without error, and both files stay as they were, byte for
   byte; copied, the earlier build's library gives the fixture's layout.
"""
import hashlib
import json
import os
import plistlib
import shutil
import sqlite3
import subprocess
import sys
import tempfile

FAILURES = []


def check(what, expected, got):
    if expected != got:
        FAILURES.append('%s:\n  expected %r\n  got      %r' % (what, expected, got))


def check_layout(what, expected, got):
    """Tables and column lists, each difference told by table."""
    for table in sorted(set(expected) | set(got)):
        check('%s: table %s' % (what, table), expected.get(table), got.get(table))


def ucfirst(s):
    return s[:1].upper() + s[1:]


def lcfirst(s):
    return s[:1].lower() + s[1:]


def read_fixture(path):
    tables = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.strip() and not line.startswith('#'):
                table, column = line.split()
                tables.setdefault(table, []).append(column)
    return tables


def from_description(path):
    """The tables and columns the schema creation makes of tables.json."""
    with open(path, encoding='utf-8') as f:
        description = json.load(f)
    tables = {}
    for t in description['tables']:
        name, members = t['class name'], t['members']
        tables[name] = ['primaryKey'] + [m[0] for m in members[1:] if m[3] == '.']
        for m in members[1:]:
            if m[3] != '.':
                tables.setdefault(name + ucfirst(m[3]), ['primaryKey']).append(m[0])
    for j in description['joins']:
        columns = [lcfirst(j['second']), lcfirst(j['first'])]
        if j['second relationship ordered'] != '0':
            columns.append(lcfirst(j['second relationship']) + 'Order')
        tables[ucfirst(j['first relationship']) + ucfirst(j['second relationship']) + 'Join'] = columns
    tables['MasterSchema'] = ['primaryKey', 'version', 'theSchema']
    return tables


def layout(folder):
    """Every table of both files with its columns, as SQLite reports them."""
    tables = {}
    for name in ('KestroMain.db', 'KestroAux.db'):
        db = sqlite3.connect('file:%s?mode=ro' % os.path.join(folder, name), uri=True)
        for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"):
            tables[table] = [row[1] for row in db.execute('SELECT * FROM pragma_table_info(?) ORDER BY cid', (table,))]
        db.close()
    return tables


def snapshot(folder):
    """Both files' bytes (hashed) and their stored layout."""
    state = {}
    for name in ('KestroMain.db', 'KestroAux.db'):
        path = os.path.join(folder, name)
        with open(path, 'rb') as f:
            state[name] = hashlib.sha256(f.read()).hexdigest()
        db = sqlite3.connect('file:%s?mode=ro' % path, uri=True)
        state[name + ' layout'] = sorted(db.execute('SELECT type, name, tbl_name, sql FROM sqlite_master'))
        db.close()
    return state


def krtool(tool, env, *arguments):
    run = subprocess.run([tool] + list(arguments), env=env, capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout + run.stderr


def write_earlier_build_library(tool, env, folder):
    """A create-db pair whose SqFilterAlbum gained the earlier build's column,
    with one smart-album row in it."""
    code, out = krtool(tool, env, 'create-db', folder)
    check('create-db of the earlier build\'s library (%s)' % out.strip(), 0, code)
    db = sqlite3.connect(os.path.join(folder, 'KestroMain.db'))
    db.execute('ALTER TABLE SqFilterAlbum ADD COLUMN rollKey INT DEFAULT 0')
    db.execute("INSERT INTO SqFilterAlbum (primaryKey, matchAllFilters, activeFilterBar, keepRollsTogether, coreName, "
               "filterArrayData, rollKey) VALUES (77, 1, 0, 1, 'Party', NULL, 13)")
    db.commit()
    db.close()


def auxiliary_tables(folder):
    db = sqlite3.connect('file:%s?mode=ro' % os.path.join(folder, 'KestroAux.db'), uri=True)
    names = {name for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type='table'")}
    db.close()
    return names


def write_independent_library(expected, in_aux, folder):
    """Tables made from the fixture's lists alone (each in the file named),
    and the version row."""
    os.makedirs(folder)
    main = sqlite3.connect(os.path.join(folder, 'KestroMain.db'))
    aux_path = os.path.join(folder, 'KestroAux.db')
    sqlite3.connect(aux_path).close()
    main.execute('ATTACH DATABASE ? AS Aux', (aux_path,))
    for table, columns in sorted(expected.items()):
        first = 'primaryKey INTEGER PRIMARY KEY AUTOINCREMENT' if columns[0] == 'primaryKey' else columns[0] + ' INT'
        prefix = 'Aux.' if table in in_aux else ''
        main.execute('CREATE TABLE %s%s (%s)' % (prefix, table, ', '.join([first] + columns[1:])))
    main.execute('INSERT INTO MasterSchema (primaryKey, version, theSchema) VALUES (1, 210, NULL)')
    main.commit()
    main.close()


def opened_unaltered(tool, env, folder, backup, what):
    before = snapshot(folder)
    code, out = krtool(tool, env, 'backup-db', folder, backup)
    check('%s opened and loaded (%s)' % (what, out.strip()), 0, code)
    after = snapshot(folder)
    for name in sorted(before):
        if name.endswith('layout'):
            check('%s: %s entries gone, entries new' % (what, name),
                  ([], []), ([e for e in before[name] if e not in after[name]], [e for e in after[name] if e not in before[name]]))
        else:
            check('%s: bytes of %s' % (what, name), before[name], after[name])


def main(argv):
    tool, fixture, description = argv[1:4]
    expected = read_fixture(fixture)
    check_layout('the table description', expected, from_description(description))

    work = tempfile.mkdtemp(prefix='schema-columns-')
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': work, 'TZ': 'UTC', 'LC_ALL': 'C.UTF-8'}
    try:
        created = os.path.join(work, 'Created')
        code, out = krtool(tool, env, 'create-db', created)
        check('create-db (%s)' % out.strip(), 0, code)
        check_layout('create-db', expected, layout(created))

        independent = os.path.join(work, 'Independent')
        write_independent_library(expected, auxiliary_tables(created), independent)
        opened_unaltered(tool, env, independent, os.path.join(work, 'IndependentBackup'), 'an independent library')

        earlier = os.path.join(work, 'Earlier')
        write_earlier_build_library(tool, env, earlier)
        opened_unaltered(tool, env, earlier, os.path.join(work, 'EarlierBackup'), 'the earlier build\'s library')
        with open(os.path.join(work, 'EarlierBackup', 'SqFilterAlbum', '77.plist'), 'rb') as f:
            row = plistlib.load(f)
        check('backed-up smart-album row (nil columns left out)', [], [k for k in row if k not in expected['SqFilterAlbum']])
        check('its values', [77, True, False, True, 'Party'],
              [row['primaryKey'], row['matchAllFilters'], row['activeFilterBar'], row['keepRollsTogether'],
               row['coreName']])

        copied = os.path.join(work, 'Copied')
        code, out = krtool(tool, env, 'copy-db', earlier, copied)
        check('copy-db (%s)' % out.strip(), 0, code)
        check_layout('copy-db', expected, layout(copied))
        db = sqlite3.connect(os.path.join(copied, 'KestroMain.db'))
        check('copied smart-album row', [(77, 1, 0, 1, 'Party')],
              db.execute('SELECT primaryKey, matchAllFilters, activeFilterBar, keepRollsTogether, coreName '
                         'FROM SqFilterAlbum').fetchall())
        db.close()
    except (OSError, sqlite3.Error, subprocess.SubprocessError) as error:
        FAILURES.append('stopped: %s' % error)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in FAILURES:
        print(failure)
    return 1 if FAILURES else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

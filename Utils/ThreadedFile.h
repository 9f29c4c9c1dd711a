// A buffered C stdio stream whose disk I/O runs on a thread of its own, so
// that parsing or formatting overlaps with reading or writing.
//
// The stream is opened for one sequential pass, either reading or writing a
// whole file; the caller uses the ordinary stdio calls on it (fread, fgets,
// fprintf, ...) and closes it with fclose. Two buffers of 256 KiB take turns:
// while the caller consumes (or fills) one, the I/O thread reads the next part
// into (or writes the previous part from) the other. There is no seeking.
//
// Errors: a read error sets the stream's error indicator (ferror), distinct
// from the end of the file; a failed write makes the following writes fail and
// fclose answer EOF, also when it was the last part, written during the close.
// fclose answers 0 otherwise (a read stream that reached the end included).
#pragma once

#include <cstdint>
#include <cstdio>

// Bytes per buffer.
inline constexpr uint32_t kThreadedFileBufferSize = 0x40000;

// Open `path` (UTF-8) for reading; null with errno set when it cannot be opened.
FILE *OpenThreadedFileForReading(const char *path);
// Create or truncate `path` (permissions 0666 before the process's mask) for
// writing; null with errno set on failure.
FILE *OpenThreadedFileForWriting(const char *path);
FILE *OpenThreadedFile(const char *path, bool reading);

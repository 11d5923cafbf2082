// The daily transfer-log file: one line appended per call, the file opened and closed each time
// so that other programs can read it while this one runs.
#pragma once

#include <QByteArray>
#include <QString>

// Appends `line` and CR LF to the file. A file that does not exist yet is created, readable and
// writable by its owner only, and gets `header` and CR LF first. Throws TLogFileError when the
// file cannot be created, opened, written or closed, and when the name is taken by anything but
// a regular file of this user (a link planted in a shared temporary folder, say).
void AppendLogFileLine(const QString& fileName, const QString& header, const QString& line);

// The text in the 8-bit encoding that the file uses: the ANSI code page on Windows; elsewhere the
// locale's character set when that is a single-byte one, else Latin-1 (characters outside it
// become '?').
QByteArray LogFileText(const QString& text);

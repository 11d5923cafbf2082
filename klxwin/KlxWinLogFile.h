// The daily transfer-log file: one line appended per call, the file opened and closed each time
// so that other programs can read it while this one runs.
#pragma once

#include <QByteArray>
#include <QString>

// The folder of this user's own that holds the daily files, with its trailing separator. Outside
// Windows the temporary folder is shared, so the files live in its subfolder
// "qs540-calibration-<user id>", which the first line creates for this user alone; that way no
// other user can take or plant the day's name. On Windows the temporary folder is already the
// user's own and is used as it is. A temporary folder that does not exist stays in the name as
// the environment gives it, so that writing fails there instead of landing anywhere else.
QString LogFolder();

// Appends `line` and CR LF to the file. A file that does not exist yet is created, readable and
// writable by its owner only, and gets `header` and CR LF first; outside Windows its folder is
// created too (one level, for its owner only) and must be a folder of this user that no one else
// can write to. Returns an empty text when the line is in the file, else why it is not: a file
// that cannot be created, opened, written or closed, or a name taken by anything but a regular
// file of this user (a link, a folder, a FIFO). A failed write is cut back, so that the file
// holds whole lines only.
QString AppendLogFileLine(const QString& fileName, const QString& header, const QString& line);

// The text in the 8-bit encoding that the file uses: the ANSI code page on Windows; elsewhere the
// locale's character set when that is a single-byte one, else Latin-1 (characters outside it
// become '?').
QByteArray LogFileText(const QString& text);

// The daily transfer-log file: one line appended per call. Lines are appended with O_APPEND, so
// other programs can read the file, and other runs append to it, while this one writes.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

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
// holds whole lines only. The file is opened and closed again for this one line.
QString AppendLogFileLine(const QString& fileName, const QString& header, const QString& line);

// The same appending, with the file kept open between lines so that a line costs one write.
// The file is opened, with all the checks above, for the first line, for another name, after a
// failure, and for the first line a second or more after it was last opened: a file that was
// removed or moved away in the meantime is then made again (with its header), so that the lines
// of at most that second can go with it. On Windows the file is opened for every line, so that
// other programs can open it between lines.
class TLogFile {
  public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds ReopenAfter{1};

    TLogFile() = default;
    ~TLogFile() { Close(); }
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    QString Append(const QString& fileName, const QString& header, const QString& line,
                   TClock::time_point now = TClock::now());
    // Closes the file; returns 0 or the error of closing it.
    int Close();

  private:
    int FFd = -1;
    QString FFileName;
    TClock::time_point FOpened{};
};

// The text in the 8-bit encoding that the file uses: the ANSI code page on Windows; elsewhere the
// locale's character set when that is a single-byte one, else Latin-1 (characters outside it
// become '?').
QByteArray LogFileText(const QString& text);

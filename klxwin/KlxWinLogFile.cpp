#include "klxwin/KlxWinLogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#endif

namespace {

QString Failure(const QString& fileName, const QString& reason) {
    return QStringLiteral("Cannot write the log file %1: %2")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

QByteArray FileBytes(bool created, const QString& header, const QString& line) {
    QByteArray bytes;
    if (created) bytes = LogFileText(header) + "\r\n";
    return bytes + LogFileText(line) + "\r\n";
}

}  // namespace

QByteArray LogFileText(const QString& text) {
#ifdef Q_OS_WIN
    return QStringEncoder(QStringConverter::System).encode(text);
#else
    const QByteArray codeset(nl_langinfo(CODESET));
    const bool wide = codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
                      codeset.compare("UTF8", Qt::CaseInsensitive) == 0;
    const bool ascii = codeset == "ANSI_X3.4-1968" || codeset == "ASCII";
    if (!wide && !ascii) {
        QStringEncoder encoder(codeset.constData());
        if (encoder.isValid()) return encoder.encode(text);
    }
    return text.toLatin1();
#endif
}

#ifdef Q_OS_WIN

QString LogFolder() {
    return QDir::toNativeSeparators(QDir::tempPath() + QDir::separator());
}

// The per-user temporary folder is not shared, so the plain append is kept here.
QString AppendLogFileLine(const QString& fileName, const QString& header, const QString& line) {
    const bool created = !QFileInfo::exists(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Failure(fileName, file.errorString());
    const qint64 before = file.size();
    const QByteArray bytes = FileBytes(created, header, line);
    if (file.write(bytes) == bytes.size() && file.flush()) return {};
    const QString reason = file.errorString();
    file.resize(before);
    file.close();
    if (created) file.remove();
    return Failure(fileName, reason);
}

QString TLogFile::Append(const QString& fileName, const QString& header, const QString& line,
                         TClock::time_point) {
    return AppendLogFileLine(fileName, header, line);
}

int TLogFile::Close() {
    return 0;
}

#else

QString LogFolder() {
    // QDir::tempPath() is empty when TMPDIR names a folder that does not exist.
    QString temp = QDir::tempPath();
    if (temp.isEmpty()) temp = QDir::cleanPath(qEnvironmentVariable("TMPDIR"));
    if (temp.isEmpty()) temp = QStringLiteral("/tmp");
    return QFileInfo(temp).absoluteFilePath() + QStringLiteral("/qs540-calibration-") +
           QString::number(::geteuid()) + u'/';
}

namespace {

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor when it goes out of scope.
struct TFd {
    int Fd = -1;
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
};

// The folder, created for this user alone when missing; refused when it is a link, belongs to
// someone else or others may write into it. Returns the open folder or the reason.
QString OpenPrivateFolder(const QByteArray& folder, TFd& fd) {
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return ErrnoText(errno);
    fd.Fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd.Fd < 0)
        return errno == ENOTDIR || errno == ELOOP
                   ? QStringLiteral("its folder is a link or no folder")
                   : ErrnoText(errno);
    struct stat info {};
    if (::fstat(fd.Fd, &info) != 0) return ErrnoText(errno);
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("its folder is not a private folder of this user");
    return {};
}

// Writes all of `bytes`, or reports why not; `written` counts what reached the file.
QString WriteAll(int fd, const QByteArray& bytes, qsizetype& written) {
    written = 0;
    while (written < bytes.size()) {
        const auto n = ::write(fd, bytes.constData() + written,
                               static_cast<std::size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrnoText(errno);
        if (n == 0) return ErrnoText(EIO);
        written += n;
    }
    return {};
}

// Opens the file for appending inside its checked folder, creating it when missing (`created`).
QString OpenLogFile(const QString& fileName, TFd& folder, TFd& file, bool& created) {
    const QFileInfo info(fileName);
    if (QString reason = OpenPrivateFolder(QFile::encodeName(info.absolutePath()), folder);
        !reason.isEmpty())
        return reason;

    // Opened inside the checked folder, never through a link; O_NONBLOCK keeps a FIFO from
    // hanging the program.
    const QByteArray name = QFile::encodeName(info.fileName());
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    created = true;
    file.Fd = ::openat(folder.Fd, name.constData(), flags | O_CREAT | O_EXCL, 0600);
    if (file.Fd < 0 && errno == EEXIST) {
        created = false;
        file.Fd = ::openat(folder.Fd, name.constData(), flags);
    }
    if (file.Fd < 0) return ErrnoText(errno);

    struct stat fileInfo {};
    if (::fstat(file.Fd, &fileInfo) != 0) return ErrnoText(errno);
    if (!S_ISREG(fileInfo.st_mode) || fileInfo.st_uid != ::geteuid())
        return QStringLiteral("not a regular file of this user");
    return {};
}

}  // namespace

int TLogFile::Close() {
    FFileName.clear();
    if (FFd < 0) return 0;
    return ::close(std::exchange(FFd, -1)) == 0 ? 0 : errno;
}

QString TLogFile::Append(const QString& fileName, const QString& header, const QString& line,
                         TClock::time_point now) {
    TFd folder;
    bool created = false;
    if (FFd < 0 || fileName != FFileName || now - FOpened >= ReopenAfter) {
        Close();
        TFd file;
        if (QString reason = OpenLogFile(fileName, folder, file, created); !reason.isEmpty())
            return Failure(fileName, reason);
        FFd = std::exchange(file.Fd, -1);
        FFileName = fileName;
        FOpened = now;
    }

    qsizetype written = 0;
    const QString reason = WriteAll(FFd, FileBytes(created, header, line), written);
    if (reason.isEmpty()) return {};
    // Whole lines or nothing: a torn line (a full disk, a size limit) is cut off again, and a
    // file made by this call goes, so that the next one starts with the header. The file is
    // opened afresh for the next line.
    QString failure = Failure(fileName, reason);
    struct stat fileInfo {};
    if (created)
        ::unlinkat(folder.Fd, QFile::encodeName(QFileInfo(fileName).fileName()).constData(), 0);
    else if (written > 0 &&
             (::fstat(FFd, &fileInfo) != 0 || ::ftruncate(FFd, fileInfo.st_size - written) != 0))
        failure += QStringLiteral("; the last line may be torn");
    Close();
    return failure;
}

QString AppendLogFileLine(const QString& fileName, const QString& header, const QString& line) {
    TLogFile file;
    if (QString failure = file.Append(fileName, header, line); !failure.isEmpty()) return failure;
    if (const int error = file.Close(); error != 0) return Failure(fileName, ErrnoText(error));
    return {};
}

#endif

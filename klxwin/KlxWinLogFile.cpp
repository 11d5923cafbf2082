#include "klxwin/KlxWinLogFile.h"

#include <QFile>
#include <QStringEncoder>
#include <cerrno>
#include <cstring>

#include "klxwin/KlxWinStatus.h"

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void Fail(const QString& fileName, const QString& reason) {
    throw TLogFileError(
        QStringLiteral("Cannot write the log file %1: %2").arg(fileName, reason).toStdString());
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

// The per-user temporary folder is not shared, so the plain append is kept here.
void AppendLogFileLine(const QString& fileName, const QString& header, const QString& line) {
    const bool created = !QFileInfo::exists(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) Fail(fileName, file.errorString());
    const QByteArray bytes = FileBytes(created, header, line);
    if (file.write(bytes) != bytes.size() || !file.flush()) Fail(fileName, file.errorString());
    file.close();
}

#else

namespace {

[[noreturn]] void FailErrno(const QString& fileName) {
    Fail(fileName, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

void AppendLogFileLine(const QString& fileName, const QString& header, const QString& line) {
    const QByteArray path = QFile::encodeName(fileName);
    // Neither open follows a link, so a name planted in a shared folder cannot redirect the log;
    // O_NONBLOCK keeps a planted FIFO from hanging the program.
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    bool created = true;
    int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.constData(), flags);
    }
    if (fd < 0) FailErrno(fileName);

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        FailErrno(fileName);
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        Fail(fileName, QStringLiteral("not a regular file of this user"));
    }

    const QByteArray bytes = FileBytes(created, header, line);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const auto n = ::write(fd, bytes.constData() + written,
                               static_cast<std::size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            FailErrno(fileName);
        }
        written += n;
    }
    if (::close(fd) != 0) FailErrno(fileName);
}

#endif

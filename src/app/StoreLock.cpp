#include "StoreLock.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a process holds the lock file at path: every QLockFile holder keeps a kernel lock on it.
// An error other than "held" (a file system without such locks) counts as held, and the lock is
// left to its own rules.
bool isHeld(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

StoreLock::StoreLock(const QString& path)
    : m_path(path)
    , m_lock(path)
{
}

bool StoreLock::takeOverStale()
{
    const QByteArray path8 = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(path8.constData(), &info) != 0)
        return true;
    if (S_ISREG(info.st_mode)) {
        if (isHeld(path8)) {
            m_emptyUnheldInode = 0;
        } else if (info.st_size > 0 || m_emptyUnheldInode == quint64(info.st_ino)) {
            ::unlink(path8.constData()); // its holder is gone
        } else {
            m_emptyUnheldInode = quint64(info.st_ino);
        }
        return true;
    }
    const bool removable = S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
    if (removable && (S_ISDIR(info.st_mode) ? ::rmdir(path8.constData()) : ::unlink(path8.constData())) == 0)
        return true;
    m_problem = S_ISDIR(info.st_mode) ? QStringLiteral("a folder with files in it stands at %1").arg(m_path)
                                      : QStringLiteral("something that is not a lock file stands at %1").arg(m_path);
    return false;
}

StoreLock::Outcome StoreLock::lock(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (!takeOverStale())
            return Outcome::Unavailable;
        if (m_lock.tryLock(int(std::min<qint64>(kRetryMs, deadline.remainingTime()))))
            return Outcome::Locked;
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_problem = QStringLiteral("the lock file %1 cannot be made").arg(m_path);
            return Outcome::Unavailable;
        }
        if (deadline.hasExpired())
            return Outcome::TimedOut;
    }
}

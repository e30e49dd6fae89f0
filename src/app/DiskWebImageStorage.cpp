/*
 * Implements the disk image cache's file operations under one mutex. URLs map to hashed file
 * names; load() reads a regular file and touches its modification time; store() writes through
 * QSaveFile and keeps a running byte total. evict() trims the files used longest ago once that
 * total passes the bound. usedBytes() computes the total on the first store and arithmetic keeps
 * it after that, so the folder is listed only then and on eviction.
 */
#include "DiskWebImageStorage.h"

#include "HttpDownload.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr int kNameLength = 64; // hex digits of a SHA-256

QString defaultFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/web-images");
}

// Our files only: what else someone keeps in the folder is neither counted nor removed.
bool isCacheFileName(const QString& name)
{
    // Exactly 64 lower-case hex digits, the shape pathFor() produces; a name of any other length
    // or with upper-case letters is not ours.
    return name.size() == kNameLength
        && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

QFileInfoList cacheFiles(const QString& folder)
{
    // NoSymLinks keeps links out, so a link is never counted or removed.
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    files.erase(std::remove_if(files.begin(), files.end(), [](const QFileInfo& f) { return !isCacheFileName(f.fileName()); }),
                files.end());
    return files;
}

} // namespace

DiskWebImageStorage::DiskWebImageStorage()
    : DiskWebImageStorage(defaultFolder())
{
}

DiskWebImageStorage::DiskWebImageStorage(QString folder, qint64 maxBytes)
    : m_folder(std::move(folder))
    , m_maxBytes(maxBytes)
{
}

QString DiskWebImageStorage::pathFor(const QString& url) const
{
    if (m_folder.isEmpty())
        return QString();
    // Hashing the URL's UTF-8 bytes and hex-encoding them gives a 64-character name, whatever the
    // URL's length or characters.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256);
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digest.toHex());
}

QByteArray DiskWebImageStorage::load(const QString& url) const
{
    const QString path = pathFor(url);
    if (path.isEmpty())
        return QByteArray();
    const QMutexLocker lock(&m_mutex);
    // Only a regular file is opened: a pipe in its place would hold the download thread, and the
    // quit that waits for it.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    // A file larger than any download could be was not written by us.
    if (!file.open(QIODevice::ReadOnly) || file.size() > HttpDownload::kMaxBytes)
        return QByteArray();
    const QByteArray bytes = file.readAll();
    // Marks the file as just used, which is the order evict() sorts by.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return bytes;
}

bool DiskWebImageStorage::store(const QString& url, const QByteArray& bytes)
{
    const QString path = pathFor(url);
    if (path.isEmpty())
        return false;
    const QMutexLocker lock(&m_mutex);
    // Creates the folder on the first store.
    if (!QDir().mkpath(m_folder))
        return false;
    // A missing file has size 0, so a new URL only adds. Example: with 100 bytes in use, replacing
    // a 10-byte file with 30 bytes gives 100 - 10 + 30 = 120.
    const qint64 replaced = QFileInfo(path).size();
    const qint64 before = usedBytes();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    m_usedBytes = before - replaced + bytes.size();
    if (m_usedBytes > m_maxBytes)
        evict();
    return true;
}

void DiskWebImageStorage::remove(const QString& url)
{
    const QString path = pathFor(url);
    if (path.isEmpty())
        return;
    const QMutexLocker lock(&m_mutex);
    const qint64 size = QFileInfo(path).size();
    // The total is lowered only when it is known and at least the removed size; an unknown total
    // (-1) stays unknown.
    if (QFile::remove(path) && m_usedBytes >= size)
        m_usedBytes -= size;
}

qint64 DiskWebImageStorage::usedBytes()
{
    if (m_usedBytes < 0) {
        m_usedBytes = 0;
        for (const QFileInfo& file : cacheFiles(m_folder))
            m_usedBytes += file.size();
    }
    return m_usedBytes;
}

void DiskWebImageStorage::evict()
{
    // Listed afresh: another instance sharing the folder may have added or removed files.
    QFileInfoList files = cacheFiles(m_folder);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    qint64 used = 0;
    for (const QFileInfo& file : std::as_const(files))
        used += file.size();
    // A bound of 256 MiB gives a target of 192 MiB, so a store that pushes the folder just over
    // the bound frees about a quarter of it.
    const qint64 target = m_maxBytes / 4 * 3;
    for (const QFileInfo& file : std::as_const(files)) {
        // Files are taken oldest first; a file that cannot be removed still counts as used.
        if (used <= target)
            break;
        if (QFile::remove(file.filePath()))
            used -= file.size();
    }
    m_usedBytes = used;
}

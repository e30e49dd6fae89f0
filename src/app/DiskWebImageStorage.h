#pragma once

// The disk cache of remote images: one file per URL, named by the SHA-256 of the URL (lower-case
// hex), in one folder, by default "web-images" in the platform's cache location.
//
// The folder is kept to a bounded size, least recently used out first: a file's modification time
// is the last time it was stored or read, and a store that takes the folder past maxBytes removes
// the files used longest ago until it holds at most three quarters of the bound (so that a run of
// new pictures does not list the folder at every store). Only the files named like ours count and
// go; anything else in the folder is left alone.
//
// Thread-safe: one lock guards the files, so a reader never sees a file half written; a write goes
// to a temporary file in the same folder that is renamed over the old one, so a crash or a full disk
// leaves the previous file whole. Shared (by reference count) between start-up and the web image
// provider.

#include <QByteArray>
#include <QMutex>
#include <QString>

class DiskWebImageStorage {
public:
    // Eight pictures at the download cap (HttpDownload::kMaxBytes), or some two thousand of the
    // hundred kilobytes a book's picture weighs: a book's remote pictures fit many times over,
    // while a book of thousands of large ones cannot take more than this of the disk.
    static constexpr qint64 kDefaultMaxBytes = 256 * 1024 * 1024;

    // "web-images" in the standard cache location (call after the application name is set).
    DiskWebImageStorage();
    explicit DiskWebImageStorage(QString folder, qint64 maxBytes = kDefaultMaxBytes);

    QString folder() const { return m_folder; }
    // Where the bytes of `url` are kept; empty without a folder.
    QString pathFor(const QString& url) const;

    // Empty when nothing is stored or the file cannot be read; a file read counts as used now.
    QByteArray load(const QString& url) const;
    // False when the folder or the file cannot be written; the previous file is then unchanged.
    bool store(const QString& url, const QByteArray& bytes);
    void remove(const QString& url);

private:
    // The bytes our files take now, listed from the folder the first time.
    qint64 usedBytes();
    // Removes the files used longest ago until the folder holds at most three quarters of the bound.
    void evict();

    QString m_folder;
    qint64 m_maxBytes;
    qint64 m_usedBytes = -1; // unknown until the first store lists the folder
    mutable QMutex m_mutex;
};

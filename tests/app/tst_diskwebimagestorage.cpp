/*
 * Checks DiskWebImageStorage, a folder cache of downloaded images keyed by URL. Each image's file
 * is named by the SHA-256 hex of its URL, and a whole file is replaced on each store. Storage
 * never fails loudly: an unwritable folder makes store return false and load return empty bytes,
 * and a named pipe is not read. Past a size bound the least recently used files are removed down
 * to three quarters of the bound. Concurrent writers and readers never produce a partial file.
 */
#include "DiskWebImageStorage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <atomic>

#include <sys/stat.h>

class TestDiskWebImageStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The application and organization names give CacheLocation its path, and test mode moves the
    // standard locations away from the user's real ones.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vellora"));
        QCoreApplication::setOrganizationName(QStringLiteral("Vellora"));
        QStandardPaths::setTestModeEnabled(true);
    }

    void namesFilesBySha256OfTheUrl()
    {
        const QString url = QStringLiteral("https://example.org/a b.png?x=1");
        // Expected file name worked out independently: the hex SHA-256 of the URL's UTF-8 bytes.
        const QString hex = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(DiskWebImageStorage(QStringLiteral("/f")).pathFor(url), QStringLiteral("/f/") + hex);
        QCOMPARE(DiskWebImageStorage().folder(),
                 QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/web-images"));
        // With an empty folder there is no place to put files, so no path is given.
        QCOMPARE(DiskWebImageStorage(QString()).pathFor(url), QString());
    }

    void storesAndReplacesWholeFiles()
    {
        QTemporaryDir dir;
        DiskWebImageStorage storage(dir.path() + QStringLiteral("/web-images"));
        const QString url = QStringLiteral("http://h/a.png");
        QVERIFY(storage.load(url).isEmpty());
        QVERIFY(storage.store(url, "first"));
        // The second, longer content replaces the first whole rather than overwriting part of it.
        QVERIFY(storage.store(url, "second, longer"));
        QCOMPARE(storage.load(url), QByteArray("second, longer"));
        // Only the named file: no temporary file is left behind.
        QCOMPARE(QDir(storage.folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(storage.pathFor(url)).fileName()});
        storage.remove(url);
        QVERIFY(storage.load(url).isEmpty());
    }

    void unwritableFolder()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The folder's parent is a regular file, so the folder can never be created.
        DiskWebImageStorage storage(blocker.fileName() + QStringLiteral("/web-images"));
        QVERIFY(!storage.store(QStringLiteral("http://h/a.png"), "bytes"));
        QVERIFY(storage.load(QStringLiteral("http://h/a.png")).isEmpty());
    }

    // Past its bound the folder loses the files used longest ago (a read counts as a use), down to
    // three quarters of the bound; a file that is not one of ours stays, and a later run counts
    // what an earlier one left.
    void keepsToItsBoundLeastRecentlyUsedOut()
    {
        QTemporaryDir dir;
        const QByteArray picture(1000, 'p');
        const QDateTime now = QDateTime::currentDateTimeUtc();
        {
            // A bound of 10000 bytes: ten 1000-byte pictures fill it exactly.
            DiskWebImageStorage storage(dir.path(), 10 * 1000);
            for (int i = 0; i < 10; ++i) {
                QVERIFY(storage.store(url(i), picture));
                // Each picture gets a distinct modification time a second apart, making url(0) the
                // oldest by that time.
                setAge(storage.pathFor(url(i)), now.addSecs(-1000 + i)); // url(0) the oldest
            }
            QVERIFY(storage.load(url(0)) == picture); // read now: the most recently used
        }
        // A 50000-byte file that is not named as ours, larger than the whole bound; if it were
        // counted, no pruning of ours could bring the folder under the bound.
        writeFileIn(dir.path(), QStringLiteral("notes.txt"), QByteArray(50000, 'n'));
        DiskWebImageStorage storage(dir.path(), 10 * 1000);
        // Eleven pictures make 11000 bytes, past 10000; pruning stops at or below 7500, so four
        // pictures go: url(1) to url(4), since url(0) was read most recently.
        QVERIFY(storage.store(url(10), picture)); // 11 of ours: past the bound
        QStringList kept;
        for (int i = 0; i <= 10; ++i) {
            if (QFileInfo::exists(storage.pathFor(url(i))))
                kept.append(QString::number(i));
        }
        // Three quarters of the bound: 7 pictures, the newest ones used.
        QCOMPARE(kept, (QStringList{"0", "5", "6", "7", "8", "9", "10"}));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("notes.txt"))));
    }

    // A named pipe where a picture's file would be is not read (it would never answer), and a
    // store puts the picture in its place.
    void aPipeInPlaceOfAFileIsNotRead()
    {
        QTemporaryDir dir;
        DiskWebImageStorage storage(dir.path());
        const QString url = QStringLiteral("http://h/piped.png");
        // The pipe has no writer, so opening it for reading would block; load has to detect the
        // pipe and skip it.
        QCOMPARE(::mkfifo(QFile::encodeName(storage.pathFor(url)).constData(), 0600), 0);
        QVERIFY(storage.load(url).isEmpty());
        QVERIFY(storage.store(url, "picture"));
        QCOMPARE(storage.load(url), QByteArray("picture"));
    }

    void readersNeverSeeAHalfWrittenFile()
    {
        QTemporaryDir dir;
        DiskWebImageStorage storage(dir.path());
        const QString url = QStringLiteral("http://h/big.png");
        const QByteArray a(256 * 1024, 'a');
        const QByteArray b(512 * 1024, 'b');
        QVERIFY(storage.store(url, a));
        // Counts reads that return neither full content, an empty result included, since a file is
        // always present after the first store.
        std::atomic<int> torn{0};
        QList<QFuture<void>> work;
        for (int writer = 0; writer < 2; ++writer) {
            // Writer indices shift the alternation, so the two writers store different contents at
            // most moments.
            work.append(QtConcurrent::run([&, writer] {
                for (int i = 0; i < 20; ++i)
                    storage.store(url, (i + writer) % 2 ? a : b);
            }));
        }
        for (int reader = 0; reader < 2; ++reader) {
            work.append(QtConcurrent::run([&] {
                for (int i = 0; i < 40; ++i) {
                    const QByteArray got = storage.load(url);
                    if (got != a && got != b)
                        ++torn;
                }
            }));
        }
        for (QFuture<void>& future : work)
            future.waitForFinished();
        QCOMPARE(torn.load(), 0);
    }

private:
    // Distinct URLs by number, so each gets its own hashed file name.
    static QString url(int i) { return QStringLiteral("http://h/%1.png").arg(i); }

    static void setAge(const QString& path, const QDateTime& time)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The file must be open for setFileTime to change its modification time.
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    static void writeFileIn(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Checks that all bytes were written, so sizes seen by the bound are as intended.
        QCOMPARE(file.write(bytes), bytes.size());
    }
};

QTEST_GUILESS_MAIN(TestDiskWebImageStorage)
#include "tst_diskwebimagestorage.moc"

/*
 * Exercises ZipByteSource against archives built on the fly in a temporary directory, either
 * through the TestZip helper or directly through minizip when raw names, huge entries or duplicate
 * names are needed. Each test writes a fresh file, opens it with a ZipByteSource and checks
 * listing, whole and head reads, failed opens, the content hash, moves, reopening and concurrent
 * reads. Damaged and truncated archives are made by editing the bytes of a good archive and
 * writing them back. The rule checked throughout is that a read returns the exact entry bytes or
 * nothing at all.
 */
#include "sources/Md5OfFile.h"
#include "sources/ZipByteSource.h"
#include "TestZip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <zip.h>

namespace {

// Deterministic filler that differs per seed, so entries built with different seeds are told apart
// by comparison; the i / 13 term keeps the sequence from repeating with a short period. For seed 1
// the first bytes are 31, 38, 45.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((seed * 31 + i * 7 + i / 13) & 0xff);
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure, so the file holds either all the bytes or the test stops.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One entry of `size` zero bytes written through minizip block by block, so the fixture never
// needs the inflated bytes in memory; its name is taken as raw bytes.
bool writeZipEntry(zipFile zf, const QByteArray& rawName, const QByteArray& data, qint64 zeros = 0)
{
    zip_fileinfo info = {};
    // Padding zeros use compression level 1, and the final zip64 flag is set only when the zeros
    // exceed 0xffffffff bytes, the largest size a plain header records.
    if (zipOpenNewFileInZip64(zf, rawName.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              zeros > 0 ? 1 : Z_DEFAULT_COMPRESSION, zeros > 0xffffffffLL)
        != ZIP_OK)
        return false;
    // An empty data array skips the write, so a zero-length buffer is never passed.
    bool ok = data.isEmpty() || zipWriteInFileInZip(zf, data.constData(), unsigned(data.size())) == ZIP_OK;
    // The loop adds whole 1 MiB blocks, so a zero count that is not a multiple of 1 MiB is rounded
    // up to the next block.
    const QByteArray block(1 << 20, '\0');
    for (qint64 written = 0; ok && written < zeros; written += block.size())
        ok = zipWriteInFileInZip(zf, block.constData(), unsigned(block.size())) == ZIP_OK;
    // The entry is closed even after a failed write so the archive handle stays usable; either
    // failure makes the result false.
    return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

} // namespace

// QtTest fixture: each private slot runs as one test case, and all archives of the run live in the
// one temporary directory.
class TestZipByteSource : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Counter behind path(), so successive calls yield new names such as z1.cbz, z2.cbz.
    int m_count = 0;

    QString path(const char* suffix = ".cbz") { return m_dir.filePath(QStringLiteral("z%1").arg(++m_count) + QLatin1String(suffix)); }
    QString writeZip(const QList<TestZip::Entry>& entries)
    {
        const QString file = path();
        // An empty string on a failed write makes the caller's later open fail instead of reading
        // a stale file.
        return TestZip::write(file, entries) ? file : QString();
    }

private Q_SLOTS:
    // Every later test writes into m_dir, so a directory that could not be created stops the run
    // here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Every entry is listed, directories included; only whole, non-empty entries read back.
    void listAndRead()
    {
        const QByteArray page = pattern(100000, 1);
        // Entries cover a deflated page, a directory, a stored entry, an empty file and a
        // non-ASCII name inside a folder.
        const QString file = writeZip({
            {QStringLiteral("a.png"), page},
            {QStringLiteral("img/"), {}},
            {QStringLiteral("stored.png"), "stored bytes", true},
            {QStringLiteral("zero.bin"), {}},
            {QString::fromUtf8("глава 1/стр.png"), "utf8"},
        });
        ZipByteSource source;
        QVERIFY(source.open(file));
        // The listing keeps write order and includes the directory even though it has no data.
        QCOMPARE(source.listEntries(), (QStringList{QStringLiteral("a.png"), QStringLiteral("img/"), QStringLiteral("stored.png"),
                                                    QStringLiteral("zero.bin"), QString::fromUtf8("глава 1/стр.png")}));
        QCOMPARE(source.readEntry(QStringLiteral("a.png")), page);
        QCOMPARE(source.readEntry(QStringLiteral("stored.png")), QByteArray("stored bytes"));
        QCOMPARE(source.readEntry(QString::fromUtf8("глава 1/стр.png")), QByteArray("utf8"));
        // Directory, zero-length, missing and empty names all give an empty array, so the result
        // alone does not tell them apart.
        QVERIFY(source.readEntry(QStringLiteral("img/")).isEmpty());
        QVERIFY(source.readEntry(QStringLiteral("zero.bin")).isEmpty());
        QVERIFY(source.readEntry(QStringLiteral("missing.png")).isEmpty());
        QVERIFY(source.readEntry(QString()).isEmpty());

        // Heads stop inflating where asked, and a whole read afterwards is still whole.
        QCOMPARE(source.readEntryHead(QStringLiteral("a.png"), 20000), page.left(20000));
        // A head longer than the entry gives the whole entry, here 12 bytes instead of 1000.
        QCOMPARE(source.readEntryHead(QStringLiteral("stored.png"), 6), QByteArray("stored"));
        QCOMPARE(source.readEntryHead(QStringLiteral("stored.png"), 1000), QByteArray("stored bytes"));
        QVERIFY(source.readEntryHead(QStringLiteral("missing.png"), 10).isEmpty());
        // A full read after the partial ones proves a head read leaves no state that shortens the
        // next read.
        QCOMPARE(source.readEntry(QStringLiteral("a.png")), page);
    }

    // Damaged data must read as empty, never as a part or as wrong bytes.
    void damagedEntries_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("deflate stream broken") << false;
        QTest::newRow("stored bytes changed (CRC mismatch)") << true;
    }
    void damagedEntries()
    {
        QFETCH(bool, stored);
        const QByteArray good = pattern(5000, 2);
        const QByteArray victim = pattern(20000, 3);
        // The damaged entry follows a good one, so the good entry is read both before and after
        // the failure.
        const QString file = writeZip({{QStringLiteral("good.png"), good}, {QStringLiteral("bad.png"), victim, stored}});
        QByteArray bytes = fileBytes(file);
        // The second local header starts with its signature after the first entry.
        const qsizetype header = bytes.indexOf("PK\x03\x04", 4);
        QVERIFY(header > 0);
        // The local header is 30 fixed bytes followed by the name; 7 is the length of "bad.png",
        // and with no extra field the entry data starts right after.
        const qsizetype dataStart = header + 30 + 7; // fixed header + "bad.png", no extra field
        // Flips 64 bytes starting 200 bytes into the data: the stored row keeps lengths intact so
        // only the CRC can catch it, while the deflated row corrupts the compressed stream.
        for (int i = 0; i < 64; ++i)
            bytes[dataStart + 200 + i] = char(bytes[dataStart + 200 + i] ^ 0x5a);
        QVERIFY(writeFile(file, bytes));

        ZipByteSource source;
        QVERIFY(source.open(file));
        QCOMPARE(source.readEntry(QStringLiteral("good.png")), good);
        QVERIFY(source.readEntry(QStringLiteral("bad.png")).isEmpty());
        QCOMPARE(source.readEntry(QStringLiteral("good.png")), good);
    }

    // A small archive that inflates beyond the entry cap reads as empty instead of filling memory.
    void zipBomb()
    {
        const QString file = path();
        zipFile zf = zipOpen64(file.toUtf8().constData(), APPEND_STATUS_CREATE);
        QVERIFY(zf);
        // All zeros at level 1 compress to little, yet the entry inflates to 1 MiB past
        // kMaxEntrySize.
        QVERIFY(writeZipEntry(zf, "bomb.png", {}, ZipByteSource::kMaxEntrySize + (1 << 20)));
        QVERIFY(writeZipEntry(zf, "after.png", "fine"));
        zipClose(zf, nullptr);
        // With the file under 2 MiB, the cap on inflated size, not the file size, has to be what
        // rejects the entry.
        QVERIFY(QFileInfo(file).size() < 2 * 1024 * 1024);

        ZipByteSource source;
        QVERIFY(source.open(file));
        QVERIFY(source.readEntry(QStringLiteral("bomb.png")).isEmpty());
        // A rejected oversized entry must not stop later entries from reading.
        QCOMPARE(source.readEntry(QStringLiteral("after.png")), QByteArray("fine"));
    }

    // Names that are not UTF-8 (an old DOS code page here) are still listed and read by the
    // listed name; a later entry of the same name wins the lookup, and both stay listed.
    void legacyAndDuplicateNames()
    {
        const QString file = path();
        zipFile zf = zipOpen64(file.toUtf8().constData(), APPEND_STATUS_CREATE);
        QVERIFY(zf);
        // The name goes in as raw bytes; the test reads it back by the name listEntries produced,
        // so listing and lookup only need to agree.
        QVERIFY(writeZipEntry(zf, "\x83\xab\xa0\xa2\xa0.png", "cp866"));
        QVERIFY(writeZipEntry(zf, "dup.png", "first"));
        QVERIFY(writeZipEntry(zf, "dup.png", "second"));
        zipClose(zf, nullptr);

        ZipByteSource source;
        QVERIFY(source.open(file));
        const QStringList entries = source.listEntries();
        // Three entries: the duplicate name is counted twice.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(source.readEntry(entries.first()), QByteArray("cp866"));
        QCOMPARE(entries.mid(1), (QStringList{QStringLiteral("dup.png"), QStringLiteral("dup.png")}));
        QCOMPARE(source.readEntry(QStringLiteral("dup.png")), QByteArray("second"));
    }

    // Books name entries in other letter cases than the archive stores them; an exact name still
    // comes first.
    void lookupIgnoresCaseWhenNoNameMatches()
    {
        const QString file = writeZip({
            {QStringLiteral("OEBPS/Styles/Main.css"), "sheet"},
            {QStringLiteral("IMG.png"), "upper"},
            {QStringLiteral("img.PNG"), "lower"},
        });
        ZipByteSource source;
        QVERIFY(source.open(file));
        // No name matches exactly, so the case-insensitive fallback finds Main.css.
        QCOMPARE(source.readEntry(QStringLiteral("oebps/styles/main.CSS")), QByteArray("sheet"));
        QCOMPARE(source.readEntry(QStringLiteral("IMG.png")), QByteArray("upper"));
        // Two names differing only in case: each exact name reads its own entry, and a name
        // matching neither exactly resolves here to img.PNG, the later one.
        QCOMPARE(source.readEntry(QStringLiteral("img.PNG")), QByteArray("lower"));
        QCOMPARE(source.readEntry(QStringLiteral("Img.png")), QByteArray("lower"));
        // A prefix of a name is not a match.
        QVERIFY(source.readEntry(QStringLiteral("OEBPS/Styles/Main.cs")).isEmpty());

        // Case-insensitive lookup still works after a move.
        ZipByteSource moved(std::move(source));
        QCOMPARE(moved.readEntry(QStringLiteral("OEBPS/STYLES/MAIN.CSS")), QByteArray("sheet"));
    }

    // A source opened again for another thread reads as the first does, names in other cases
    // included, without the first, and a closed source opens none.
    void reopenedReadsLikeTheFirst()
    {
        const QString file = writeZip({
            {QStringLiteral("OEBPS/Styles/Main.css"), "sheet"},
            {QStringLiteral("a.png"), pattern(50000, 3)},
        });
        auto first = std::make_unique<ZipByteSource>();
        QVERIFY(first->open(file));
        // The copy comes back as an IByteSource that owns its own access to the file.
        std::unique_ptr<IByteSource> again = first->reopened();
        QVERIFY(again);
        // Destroying the first source before any use shows the reopened one does not depend on it.
        first.reset();
        QCOMPARE(again->listEntries(), (QStringList{QStringLiteral("OEBPS/Styles/Main.css"), QStringLiteral("a.png")}));
        QByteArray read;
        // The read runs on a separate thread from the one that reopened the source.
        std::thread([&] { read = again->readEntry(QStringLiteral("oebps/styles/MAIN.css")); }).join();
        QCOMPARE(read, QByteArray("sheet"));
        QCOMPARE(again->readEntry(QStringLiteral("a.png")), pattern(50000, 3));
        QVERIFY(again->readEntry(QStringLiteral("missing")).isEmpty());

        ZipByteSource closed;
        QVERIFY(closed.open(file));
        closed.closeArchive();
        // After closeArchive there is nothing to reopen, so reopened returns null.
        QVERIFY(!closed.reopened());
    }

    void failedOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("not an archive") << QByteArray("\x89PNG\r\n\x1a\n not a zip at all") << true;
        // The explicit length 8 keeps the embedded zero bytes that would otherwise end the literal
        // early.
        QTest::newRow("local header only") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) << true;
    }
    void failedOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        const QString file = path();
        // The missing-file row writes nothing, so the path does not exist.
        if (exists)
            QVERIFY(writeFile(file, bytes));

        // A failed open also forgets whatever was open before.
        ZipByteSource source;
        // A good archive is opened first so the failed open can be checked to clear it.
        QVERIFY(source.open(writeZip({{QStringLiteral("old.png"), "old"}})));
        QVERIFY(!source.contentHash().isEmpty());
        QVERIFY(!source.open(file));
        QVERIFY(source.listEntries().isEmpty());
        QVERIFY(source.readEntry(QStringLiteral("old.png")).isEmpty());
        QVERIFY(source.contentHash().isEmpty());
    }

    // An archive cut short loses its central directory: it does not open, or if it does, it never
    // serves bytes that are not there.
    void truncatedArchive()
    {
        const QByteArray page = pattern(50000, 4);
        QByteArray bytes = fileBytes(writeZip({{QStringLiteral("a.png"), page}, {QStringLiteral("b.png"), page}}));
        const QString file = path();
        // Keeping the first two thirds of the bytes drops the central directory stored at the end.
        QVERIFY(writeFile(file, bytes.left(bytes.size() * 2 / 3)));
        ZipByteSource source;
        // Opening may fail; if it succeeds, each listed entry must read as nothing or as the exact
        // page.
        if (source.open(file)) {
            for (const QString& name : source.listEntries()) {
                const QByteArray read = source.readEntry(name);
                QVERIFY(read.isEmpty() || read == page);
            }
        }
    }

    // The hash identifies the bytes, not the path; it is the MD5 of the whole file.
    void contentHash()
    {
        const QList<TestZip::Entry> entries = {{QStringLiteral("a.png"), pattern(3000, 5)}};
        const QString first = writeZip(entries);
        // The copy sits in a subdirectory under a name with a space, so only the bytes match the
        // original.
        const QString second = m_dir.filePath(QStringLiteral("copy/other name.cbz"));
        QVERIFY(QDir().mkpath(QFileInfo(second).path()));
        QVERIFY(QFile::copy(first, second));

        ZipByteSource a;
        ZipByteSource b;
        // An unopened source has an empty hash.
        QVERIFY(a.contentHash().isEmpty());
        QVERIFY(a.open(first));
        QVERIFY(b.open(second));
        QCOMPARE(a.contentHash(), QCryptographicHash::hash(fileBytes(first), QCryptographicHash::Md5));
        QCOMPARE(a.contentHash(), b.contentHash());

        // Reopening on another archive replaces entries and hash.
        const QString other = writeZip({{QStringLiteral("z.png"), "zzz"}});
        QVERIFY(a.open(other));
        QCOMPARE(a.listEntries(), QStringList{QStringLiteral("z.png")});
        QVERIFY(a.readEntry(QStringLiteral("a.png")).isEmpty());
        // The hash after reopening matches md5OfFile on the new path, the same MD5 the first
        // comparison computed from the bytes.
        QCOMPARE(a.contentHash(), md5OfFile(other));
        QVERIFY(a.contentHash() != b.contentHash());
    }

    void md5OfFileFailures()
    {
        // Empty path, missing file and a directory each give an empty hash.
        QVERIFY(md5OfFile(QString()).isEmpty());
        QVERIFY(md5OfFile(m_dir.filePath(QStringLiteral("no such file"))).isEmpty());
        QVERIFY(md5OfFile(m_dir.path()).isEmpty());
    }

    void moves()
    {
        const QString file = writeZip({{QStringLiteral("a.png"), "aaa"}});
        ZipByteSource source;
        QVERIFY(source.open(file));
        ZipByteSource moved(std::move(source));
        // The moved-from source acts as if nothing were open.
        QVERIFY(source.listEntries().isEmpty());
        QVERIFY(source.readEntry(QStringLiteral("a.png")).isEmpty());
        QCOMPARE(moved.readEntry(QStringLiteral("a.png")), QByteArray("aaa"));

        ZipByteSource assigned;
        QVERIFY(assigned.open(writeZip({{QStringLiteral("b.png"), "bbb"}})));
        // Move assignment drops the archive the target had open, so b.png no longer reads.
        assigned = std::move(moved);
        QVERIFY(moved.listEntries().isEmpty());
        QVERIFY(moved.readEntry(QStringLiteral("a.png")).isEmpty());
        QCOMPARE(assigned.listEntries(), QStringList{QStringLiteral("a.png")});
        QCOMPARE(assigned.readEntry(QStringLiteral("a.png")), QByteArray("aaa"));
        QVERIFY(assigned.readEntry(QStringLiteral("b.png")).isEmpty());

        // closeArchive keeps the entry list but stops all reads.
        assigned.closeArchive();
        QCOMPARE(assigned.listEntries(), QStringList{QStringLiteral("a.png")});
        QVERIFY(assigned.readEntry(QStringLiteral("a.png")).isEmpty());
    }

    // One open source serves readers on many threads; each read must be whole and exact.
    void eightThreadsReadOneSource()
    {
        QList<TestZip::Entry> entries;
        for (int i = 0; i < 24; ++i)
            entries.append({QStringLiteral("p%1.png").arg(i), pattern(20000 + i * 997, i), i % 3 == 0});
        ZipByteSource source;
        QVERIFY(source.open(writeZip(entries)));

        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 10; ++round) {
                    for (int i = 0; i < entries.size(); ++i) {
                        // Offsets by thread and round make the threads read different entries at
                        // the same moment.
                        const TestZip::Entry& entry = entries.at((i + t * 5 + round) % entries.size());
                        // Mismatches go into an atomic and are checked once on the main thread
                        // after every join.
                        if (source.readEntry(entry.name) != entry.data)
                            ++wrong;
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestZipByteSource)
#include "tst_zipbytesource.moc"

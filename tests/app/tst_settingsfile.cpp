// The settings store's file against Qt's own reader and writer: what QSettings writes reads the same
// here and the other way round, hand-written files read alike, and a write copies the lines that
// did not change and encodes only the ones that did.
#include "SettingsFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <set>

namespace {

// Keys and values of every kind a store meets: text with every character that needs escaping,
// numbers, lists, bytes, geometry, dates, and keys of many levels and foreign letters.
QList<std::pair<QString, QVariant>> assortedEntries()
{
    return {
        {QStringLiteral("version"), 4},
        {QStringLiteral("reading/fontSize"), 16},
        {QStringLiteral("reading/lineSpacing"), 1.15},
        {QStringLiteral("reading/tiny"), 1e-300},
        {QStringLiteral("ui/sidebarOpen"), false},
        {QStringLiteral("ui/lastFilePath"), QStringLiteral("/home/ana/Bücher/a, b; c=d \"q\" \\ x.epub")},
        {QStringLiteral("ui/lead"), QStringLiteral("  spaces around  ")},
        {QStringLiteral("ui/at"), QStringLiteral("@not a type")},
        {QStringLiteral("ui/controls"), QString::fromUtf8("tab\there\nnew line\r\x01\x7f end")},
        {QStringLiteral("ui/zero"), QString(QChar(0)) + QStringLiteral("9 after zero")},
        {QStringLiteral("ui/cjk"), QString::fromUtf8("書名 — 𝄞 emoji 😀")},
        {QStringLiteral("ui/empty"), QString()},
        {QStringLiteral("ui/list"), QStringList{QStringLiteral("one"), QStringLiteral("two, three"), QString()}},
        {QStringLiteral("ui/emptyList"), QStringList()},
        {QStringLiteral("ui/bytes"), QByteArray("\x00\xff raw", 6)},
        {QStringLiteral("ui/rect"), QRect(1, -2, 30, 40)},
        {QStringLiteral("ui/size"), QSize(800, 600)},
        {QStringLiteral("ui/point"), QPoint(-5, 7)},
        {QStringLiteral("ui/date"), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)},
        {QStringLiteral("customTheme/readingText"), QStringLiteral("#c4c8d8")},
        {QStringLiteral("history/1/filePath"), QStringLiteral("/books/one.epub")},
        {QStringLiteral("history/1/lastOpened"), QStringLiteral("2024-01-01T10:00:00Z")},
        {QStringLiteral("history/size"), 1},
        {QStringLiteral("saved-progress/00ab/chunkIndex"), 3},
        {QString::fromUtf8("ключ/значение ü/é"), QStringLiteral("foreign key")},
        {QStringLiteral("General/y"), 2},
        {QStringLiteral("deep/a/b/c/d"), QStringLiteral("four levels")},
    };
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

std::set<QByteArray> linesOf(const QString& path)
{
    const QList<QByteArray> lines = readFile(path).split('\n');
    return std::set<QByteArray>(lines.cbegin(), lines.cend());
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsWhatQSettingsWrites()
    {
        const QString written = m_dir.filePath(QStringLiteral("qt.ini"));
        {
            QSettings qt(written, QSettings::IniFormat);
            for (const auto& [key, value] : assortedEntries())
                qt.setValue(key, value);
        }
        // Read from a copy: Qt keeps what it wrote to a file by name in memory.
        const QString path = m_dir.filePath(QStringLiteral("qt-copy.ini"));
        QVERIFY(QFile::copy(written, path));
        QSettings qt(path, QSettings::IniFormat);
        SettingsFile ours(path);
        QCOMPARE(ours.readOutcome(), SettingsFile::ReadOutcome::Read);
        QCOMPARE(ours.allKeys(), qt.allKeys());
        for (const QString& key : qt.allKeys())
            QVERIFY2(ours.value(key) == qt.value(key), qPrintable(key));
        QCOMPARE(ours.childGroups(QString()), qt.childGroups());
        QCOMPARE(ours.childKeys(QString()), qt.childKeys());
        qt.beginGroup(QStringLiteral("ui"));
        QCOMPARE(ours.childKeys(QStringLiteral("ui")), qt.childKeys());
        qt.endGroup();
    }

    void qsettingsReadsWhatThisWrites()
    {
        const QString path = m_dir.filePath(QStringLiteral("ours.ini"));
        {
            SettingsFile ours(path);
            for (const auto& [key, value] : assortedEntries())
                ours.setValue(key, value);
            QVERIFY(ours.write().written);
        }
        QSettings qt(path, QSettings::IniFormat);
        QCOMPARE(qt.status(), QSettings::NoError);
        QStringList keys;
        for (const auto& entry : assortedEntries())
            keys.append(entry.first);
        keys.sort();
        QCOMPARE(qt.allKeys(), keys);
        for (const auto& [key, value] : assortedEntries()) {
            // Written as text, numbers come back as text, as from QSettings' own files.
            const QVariant back = qt.value(key);
            QVERIFY2(back == value || back.toString() == value.toString(), qPrintable(key));
        }
        QCOMPARE(SettingsFile(path).value(QStringLiteral("ui/controls")), qt.value(QStringLiteral("ui/controls")));
    }

    // Files written by hand or by other tools: comments, quotes that span lines, escapes, keys in
    // sections of several levels, a byte-order mark, CR LF line ends.
    void handWrittenFilesReadAlike_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("comments") << QByteArray("; a comment\nversion=4 ; and after a value\n[ui]\n;x=1\ntheme=dark\n");
        QTest::newRow("quoted across lines") << QByteArray("[a]\nk=\"one\ntwo\"\nnext=1\n");
        QTest::newRow("escapes") << QByteArray("[a]\nk=\\x41\\102\\n\\t\\\"\\q end\nm=a\\\nb\n");
        QTest::newRow("lists and quotes") << QByteArray("[a]\nk= x , \"y, z\" ,w \nq=\"  kept  \"\n");
        QTest::newRow("typed") << QByteArray("[a]\nr=@Rect(1 2 3 4)\ns=@Size(5 6)\np=@Point(7 8)\nb=@ByteArray(xyz)\n"
                                             "i=@Invalid()\nd=@@at\nbad=@Rect(1 2)\n");
        QTest::newRow("escaped keys") << QByteArray("[%C3%A9t%C3%A9]\n%U00E9=1\na\\b=2\n[x%2Fy]\nz=3\n");
        QTest::newRow("sections of levels") << QByteArray("[saved-progress/00ab]\nchunkIndex=3\n[saved-progress]\n00cd\\chunkIndex=4\n");
        QTest::newRow("general") << QByteArray("top=1\n[General]\nmore=2\n[%General]\nsub=3\n");
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbfversion=4\n[ui]\nt=x\n");
        QTest::newRow("CR LF") << QByteArray("version=4\r\n[ui]\r\ntheme=light\r\n\r\n");
        QTest::newRow("blanks") << QByteArray("   version =  4  \n\t[ ui ]\n  theme\t= dark \n");
        QTest::newRow("a value running to the end") << QByteArray("[a]\nk=\"open quote\nl=2\n");
    }
    void handWrittenFilesReadAlike()
    {
        QFETCH(QByteArray, text);
        const QString path = m_dir.filePath(QStringLiteral("hand-%1.ini").arg(++m_counter));
        writeFile(path, text);
        QSettings qt(path, QSettings::IniFormat);
        const QStringList keys = qt.allKeys();
        QCOMPARE(qt.status(), QSettings::NoError);
        SettingsFile ours(path);
        QCOMPARE(ours.readOutcome(), SettingsFile::ReadOutcome::Read);
        QCOMPARE(ours.allKeys(), keys);
        for (const QString& key : keys)
            QVERIFY2(ours.value(key) == qt.value(key), qPrintable(key + QLatin1String(": ") + ours.value(key).toString()));

        // Written back (with one key more), it still reads the same, to Qt as well.
        ours.setValue(QStringLiteral("added/key"), QStringLiteral("new"));
        QVERIFY(ours.write().written);
        // Read from a copy: Qt keeps what it read of a file by name in memory.
        QVERIFY(QFile::copy(path, path + QStringLiteral(".copy")));
        QSettings rewritten(path + QStringLiteral(".copy"), QSettings::IniFormat);
        QCOMPARE(rewritten.status(), QSettings::NoError);
        QStringList expected = keys;
        expected.append(QStringLiteral("added/key"));
        expected.sort();
        QCOMPARE(rewritten.allKeys(), expected);
        for (const QString& key : keys)
            QVERIFY2(rewritten.value(key) == qt.value(key), qPrintable(key));
    }

    // Lines that are neither keys nor headers make the file damaged, as they make it to Qt; what
    // can be read is read.
    void damageIsFound_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("a line without '='") << QByteArray("version=4\n[ui]\ntheme dark\nx=1\n");
        QTest::newRow("a header cut short") << QByteArray("version=4\n[ui\nx=1\n");
        QTest::newRow("zero bytes") << QByteArray("version=4\n\0\0\0\n[ui]\nx=1\n", 22);
        QTest::newRow("UTF-16") << QByteArray("\xff\xfev\0=\0" "1\0\n\0x\0", 12);
    }
    void damageIsFound()
    {
        QFETCH(QByteArray, text);
        const QString path = m_dir.filePath(QStringLiteral("damaged-%1.ini").arg(++m_counter));
        writeFile(path, text);
        SettingsFile ours(path);
        QCOMPARE(ours.readOutcome(), SettingsFile::ReadOutcome::Damaged);
        QSettings qt(path, QSettings::IniFormat);
        const QStringList keys = qt.allKeys(); // reads every section, and so finds the damage
        QCOMPARE(qt.status(), QSettings::FormatError);
        QCOMPARE(ours.allKeys(), keys);
    }

    // A store of many books where one position changes: only its lines are new, every other line
    // is as it was.
    void aWriteChangesOnlyWhatChanged()
    {
        const QString path = m_dir.filePath(QStringLiteral("many.ini"));
        {
            SettingsFile seed(path);
            for (int book = 0; book < 3000; ++book) {
                const QString group = QStringLiteral("saved-progress/%1/").arg(book, 40, 16, QLatin1Char('0'));
                seed.setValue(group + QStringLiteral("chunkIndex"), book);
                seed.setValue(group + QStringLiteral("progress"), 0.5);
            }
            QVERIFY(seed.write().written);
        }
        const std::set<QByteArray> before = linesOf(path);
        SettingsFile file(path);
        const QString group = QStringLiteral("saved-progress/%1/").arg(1234, 40, 16, QLatin1Char('0'));
        file.setValue(group + QStringLiteral("chunkIndex"), 99);
        file.setValue(group + QStringLiteral("progress"), 0.5); // the same: no change
        QVERIFY(file.hasUnwrittenChanges());
        QVERIFY(file.write().written);
        const std::set<QByteArray> after = linesOf(path);
        std::set<QByteArray> gone, added;
        std::set_difference(before.cbegin(), before.cend(), after.cbegin(), after.cend(), std::inserter(gone, gone.end()));
        std::set_difference(after.cbegin(), after.cend(), before.cbegin(), before.cend(), std::inserter(added, added.end()));
        const QByteArray key = QStringLiteral("%1\\chunkIndex=").arg(1234, 40, 16, QLatin1Char('0')).toLatin1();
        QCOMPARE(gone, std::set<QByteArray>{key + "1234"});
        QCOMPARE(added, std::set<QByteArray>{key + "99"});
        QVERIFY(!file.hasUnwrittenChanges());
    }

    // What another process wrote since is read in under this object's own changes, as QSettings
    // merges; a key both changed takes this object's value.
    void rereadKeepsTheChangesNotWrittenYet()
    {
        const QString path = m_dir.filePath(QStringLiteral("shared.ini"));
        SettingsFile mine(path);
        mine.setValue(QStringLiteral("a/mine"), 1);
        mine.setValue(QStringLiteral("a/both"), 1);
        {
            SettingsFile theirs(path);
            theirs.setValue(QStringLiteral("a/theirs"), 2);
            theirs.setValue(QStringLiteral("a/both"), 2);
            QVERIFY(theirs.write().written);
        }
        QVERIFY(mine.changedOnDisk());
        QCOMPARE(mine.reread(), SettingsFile::ReadOutcome::Read);
        QCOMPARE(mine.outsideChanges(), quint64(1));
        QVERIFY(mine.write().written);
        QSettings qt(path, QSettings::IniFormat);
        QCOMPARE(qt.value(QStringLiteral("a/mine")).toInt(), 1);
        QCOMPARE(qt.value(QStringLiteral("a/theirs")).toInt(), 2);
        QCOMPARE(qt.value(QStringLiteral("a/both")).toInt(), 1);
        QVERIFY(!mine.changedOnDisk());
    }

    // A link to a regular file stays a link: the file it names is replaced.
    void aLinkStaysALink()
    {
        const QString target = m_dir.filePath(QStringLiteral("target.ini"));
        const QString link = m_dir.filePath(QStringLiteral("link.ini"));
        writeFile(target, "version=4\n");
        QVERIFY(QFile::link(target, link));
        SettingsFile file(link);
        file.setValue(QStringLiteral("ui/theme"), QStringLiteral("light"));
        QVERIFY(file.write().written);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QSettings(target, QSettings::IniFormat).value(QStringLiteral("ui/theme")).toString(), QStringLiteral("light"));
    }

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"

// Runs the application itself, off screen, over a settings store and cache in a temporary home.
#include "HttpDownload.h"
#include "LocalHttpServer.h"
#include "TestEpub.h"
#include "TestImages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// One run of the program: started in `folder`, told to stop by SIGTERM once `until` appears in its
// output (or the deadline passes), then waited for.
struct Run {
    QString output;
    int exitCode = -100;
    bool sawLine = false;
    qint64 quitMs = -1; // from SIGTERM to the end of the process
    qint64 peakAddressSpace = -1; // bytes, the most the process had mapped before SIGTERM
};

// The VmPeak of a process's status (/proc/PID/status), in bytes; -1 when it holds none.
qint64 peakAddressSpace(const QByteArray& status)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(home->path()).mkpath(QStringLiteral("books")));
        writeFile(QStringLiteral("books/tale.txt"), "Chapter One\n\nThe lamp was lit at dusk.\n\nChapter Two\n\nIt burned all night.\n");
    }

    void opensTheBookAndSavesOnQuit()
    {
        const Run run = start({QStringLiteral("books/tale.txt")}, QStringLiteral("[qml] Opened "));
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        const QRegularExpression apiLine(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[INFO\\] (\\[main\\.cpp:\\d+\\] )?Rendering API: \\S+"),
            QRegularExpression::MultilineOption);
        QVERIFY2(apiLine.match(run.output).hasMatch(), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("Settings saved to: \"") + storePath() + QLatin1Char('"')), qPrintable(run.output));
        // The window's first image request reached the "web" provider, and QML had nothing to say.
        QVERIFY2(!run.output.contains(QStringLiteral("Invalid image provider")), qPrintable(run.output));
        const QRegularExpression qmlWarning(QStringLiteral("\\[WARNING\\] \\[(qml|qt\\.|[^\\]]*\\.qml:)"));
        QVERIFY2(!qmlWarning.match(run.output).hasMatch(), qPrintable(run.output));

        const QString book = QDir(home->path()).canonicalPath() + QStringLiteral("/books/tale.txt");
        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("version")).toInt(), 4);
        QCOMPARE(store.value(QStringLiteral("ui/lastFilePath")).toString(), book);
        QCOMPARE(store.beginReadArray(QStringLiteral("history")), 1);
        store.setArrayIndex(0);
        QCOMPARE(store.value(QStringLiteral("filePath")).toString(), book);
        store.endArray();
        store.beginGroup(QStringLiteral("saved-progress"));
        QCOMPARE(store.childGroups().size(), 1);
        store.endGroup();

        // The next run, from another folder, reopens it from the store.
        const Run again = start({}, QStringLiteral("[qml] Opened ") + book);
        QVERIFY2(again.sawLine, qPrintable(again.output));
        QCOMPARE(again.exitCode, 0);
    }

    void badInputStillStartsAndQuits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("seenLine");
        QTest::newRow("missing book") << QStringList{QStringLiteral("books/none.epub")} << QStringLiteral("Rendering API: ");
        QTest::newRow("truncated comic") << QStringList{QStringLiteral("books/broken.cbz")} << QStringLiteral("Book load failed:");
        QTest::newRow("unknown format") << QStringList{QStringLiteral("books/notes.doc")} << QStringLiteral("Book load failed:");
    }
    void badInputStillStartsAndQuits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, seenLine);
        writeFile(QStringLiteral("books/broken.cbz"), QByteArray("PK\x03\x04", 4) + QByteArray(100, 'z'));
        writeFile(QStringLiteral("books/notes.doc"), "not a book");
        // A history entry whose file is gone.
        {
            QSettings seed(storePath(), QSettings::IniFormat);
            seed.setValue(QStringLiteral("version"), 4);
            seed.beginWriteArray(QStringLiteral("history"));
            seed.setArrayIndex(0);
            seed.setValue(QStringLiteral("filePath"), home->filePath(QStringLiteral("books/gone.txt")));
            seed.setValue(QStringLiteral("progress"), 0.5);
            seed.setValue(QStringLiteral("lastOpened"), QStringLiteral("2024-01-01T10:00:00Z"));
            seed.endArray();
        }
        const Run run = start(arguments, seenLine);
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(QStringLiteral("Settings saved to:")), qPrintable(run.output));
        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("ui/lastFilePath")).toString(), QString());
        QCOMPARE(store.beginReadArray(QStringLiteral("history")), 1);
        store.setArrayIndex(0);
        QCOMPARE(store.value(QStringLiteral("progress")).toDouble(), 0.5);
        store.endArray();
    }

    // SIGTERM while a long book is still being laid out, with a long history whose metadata
    // reads were asked for at start-up: the rest of the book is dropped, not waited for (laying
    // it out takes seconds), and the position and the history are in the store.
    void quitsPromptlyWhileMeasuring()
    {
        QByteArray paragraph;
        for (int i = 0; paragraph.size() < 2000; ++i)
            paragraph += "The lamplighter walked the long street at dusk, lamp " + QByteArray::number(i) + ". ";
        QByteArray text;
        while (text.size() < 40 * 1024 * 1024)
            text += paragraph + "\n\n";
        writeFile(QStringLiteral("books/long.txt"), text);
        {
            QSettings seed(storePath(), QSettings::IniFormat);
            seed.setValue(QStringLiteral("version"), 4);
            seed.beginWriteArray(QStringLiteral("history"));
            for (int i = 0; i < 40; ++i) {
                const QString name = QStringLiteral("books/old%1.txt").arg(i);
                writeFile(name, "An old book.\n");
                seed.setArrayIndex(i);
                seed.setValue(QStringLiteral("filePath"), home->filePath(name));
                seed.setValue(QStringLiteral("progress"), 0.25);
                seed.setValue(QStringLiteral("lastOpened"), QStringLiteral("2024-01-01T10:00:00Z"));
            }
            seed.endArray();
        }
        const Run run = start({QStringLiteral("books/long.txt")}, QStringLiteral("[qml] Opened "));
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.quitMs < 1500, qPrintable(QStringLiteral("quitting took %1 ms").arg(run.quitMs)));

        const QString book = QDir(home->path()).canonicalPath() + QStringLiteral("/books/long.txt");
        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("ui/lastFilePath")).toString(), book);
        QStringList inHistory;
        const int size = store.beginReadArray(QStringLiteral("history"));
        for (int i = 0; i < size; ++i) {
            store.setArrayIndex(i);
            inHistory.append(store.value(QStringLiteral("filePath")).toString());
        }
        store.endArray();
        QCOMPARE(inHistory.size(), 41);
        QVERIFY(inHistory.contains(book));
        store.beginGroup(QStringLiteral("saved-progress"));
        QCOMPARE(store.childGroups().size(), 1); // the position in the long book
        store.endGroup();
    }

    // SIGTERM while a heavy book is still opening (seconds of work in one stage or another): the
    // open is cancelled where it stands, and the run ends normally and saves. The bound is far
    // above what cancelling takes and far below what finishing the open would.
    void quitsPromptlyWhileOpening_data()
    {
        QTest::addColumn<int>("chapters");
        QTest::addColumn<int>("paragraphs"); // in each chapter
        QTest::newRow("one large chapter") << 1 << 40000;
        QTest::newRow("many chapters") << 2000 << 40;
    }
    void quitsPromptlyWhileOpening()
    {
        QFETCH(int, chapters);
        QFETCH(int, paragraphs);
        QVERIFY(writeEpub(QStringLiteral("books/heavy.epub"), chapters, paragraphs));
        const Run run = start({QStringLiteral("books/heavy.epub")}, QStringLiteral("Opening book:"));
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.quitMs < 10000, qPrintable(QStringLiteral("quitting took %1 ms").arg(run.quitMs)));
        QVERIFY2(run.output.contains(QStringLiteral("Book open cancelled:")), qPrintable(run.output));
        QVERIFY2(!run.output.contains(QStringLiteral("[qml] Opened ")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("Settings saved to: ")), qPrintable(run.output));
    }

    // A pipe or a device named like a book is refused with a clear error wherever its path comes
    // from (the command line, the last file restored at start, the history's metadata reads), and
    // neither the start nor the quit waits on it.
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pipe"); // else a link to /dev/zero
        for (const char* name : {"book.epub", "book.txt", "book.fb2", "book.fbz", "book.cbz", "book.cbr"}) {
            QTest::newRow(qPrintable(QStringLiteral("pipe %1").arg(QLatin1String(name)))) << QString::fromLatin1(name) << true;
            QTest::newRow(qPrintable(QStringLiteral("/dev/zero as %1").arg(QLatin1String(name)))) << QString::fromLatin1(name) << false;
        }
    }
    void specialFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, pipe);
        const QString path = home->filePath(QStringLiteral("books/") + name);
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        seedStore(path);
        const QString refusal = QStringLiteral("Not a regular file or folder: ");

        // From the store: the last file and the history's entry.
        const Run restored = start({}, QStringLiteral("Book load failed:"));
        QVERIFY2(restored.sawLine, qPrintable(restored.output));
        QVERIFY2(restored.output.contains(refusal), qPrintable(restored.output));
        QCOMPARE(restored.exitCode, 0);
        QVERIFY2(restored.quitMs < 10000, qPrintable(QStringLiteral("quitting took %1 ms").arg(restored.quitMs)));
        QVERIFY2(restored.output.contains(QStringLiteral("Settings saved to: ")), qPrintable(restored.output));

        // From the command line, with the same store.
        const Run named = start({path}, QStringLiteral("Book load failed:"));
        QVERIFY2(named.sawLine, qPrintable(named.output));
        QVERIFY2(named.output.contains(refusal + path), qPrintable(named.output));
        QCOMPARE(named.exitCode, 0);
        QVERIFY2(named.quitMs < 10000, qPrintable(QStringLiteral("quitting took %1 ms").arg(named.quitMs)));
    }

    // A folder of pictures holding a pipe among them opens with its pictures; a pipe named like a
    // picture opens as its folder, which then holds no pictures.
    void foldersWithPipesOpen_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("until");
        QTest::newRow("the folder") << "books/comic" << "[qml] Opened ";
        QTest::newRow("one of its pictures") << "books/comic/001.png" << "[qml] Opened ";
        QTest::newRow("the pipe named like a picture") << "books/comic/002.png" << "[qml] Opened ";
        QTest::newRow("a pipe alone in its folder") << "books/lone/001.png" << "No images found: ";
    }
    void foldersWithPipesOpen()
    {
        QFETCH(QString, argument);
        QFETCH(QString, until);
        QVERIFY(QDir(home->path()).mkpath(QStringLiteral("books/comic")));
        QVERIFY(QDir(home->path()).mkpath(QStringLiteral("books/lone")));
        QImage image(8, 12, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QVERIFY(image.save(home->filePath(QStringLiteral("books/comic/001.png")), "PNG"));
        for (const char* pipe : {"books/comic/002.png", "books/lone/001.png"})
            QCOMPARE(::mkfifo(QFile::encodeName(home->filePath(QString::fromLatin1(pipe))).constData(), 0600), 0);
        const Run run = start({argument}, until);
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.quitMs < 10000, qPrintable(QStringLiteral("quitting took %1 ms").arg(run.quitMs)));
    }

    // A store edited by hand (or left so by a crash or a sync tool) never stops a start: every number
    // comes back within what the application can show, and the saved store holds it so.
    void outOfRangeStoreStillStarts_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        const QStringList window{QStringLiteral("window/width"), QStringLiteral("window/height")};
        QTest::newRow("huge line spacing") << QStringList{QStringLiteral("reading/lineSpacing")} << "1e308" << 3.0 << 3.0;
        QTest::newRow("tiny line spacing") << QStringList{QStringLiteral("reading/lineSpacing")} << "-1e308" << 0.1 << 0.1;
        QTest::newRow("huge margins") << QStringList{QStringLiteral("reading/horizontalMargin"), QStringLiteral("reading/verticalMargin")}
                                      << "99999" << 128.0 << 128.0;
        QTest::newRow("huge font") << QStringList{QStringLiteral("reading/fontSize")} << "1000000" << 72.0 << 72.0;
        QTest::newRow("huge window") << window << "200000" << 1.0 << 800.0;
        QTest::newRow("negative window") << window << "-5" << 1.0 << 800.0;
        QTest::newRow("window far off every screen") << QStringList{QStringLiteral("window/x"), QStringLiteral("window/y")}
                                                     << "500000" << -1.0 << 800.0;
        // One element stored, one digit of its size flipped.
        QTest::newRow("huge history size") << QStringList{QStringLiteral("history/size")} << "99999999" << 1.0 << 1.0;
    }
    void outOfRangeStoreStillStarts()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, stored);
        QFETCH(double, low);
        QFETCH(double, high);
        {
            QSettings seed(storePath(), QSettings::IniFormat);
            seed.setValue(QStringLiteral("version"), 4);
            seed.setValue(QStringLiteral("history/1/filePath"), home->filePath(QStringLiteral("books/tale.txt")));
            seed.setValue(QStringLiteral("history/1/lastOpened"), QStringLiteral("2024-01-01T10:00:00Z"));
            seed.setValue(QStringLiteral("history/size"), 1);
            for (const QString& key : std::as_const(keys))
                seed.setValue(key, stored);
        }
        const Run run = start({}, QStringLiteral("Rendering API: "));
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(QStringLiteral("Settings saved to:")), qPrintable(run.output));
        QSettings saved(storePath(), QSettings::IniFormat);
        for (const QString& key : std::as_const(keys)) {
            bool isNumber = false;
            const double value = saved.value(key).toDouble(&isNumber);
            QVERIFY2(isNumber, qPrintable(key));
            QVERIFY2(value >= low && value <= high,
                     qPrintable(QStringLiteral("%1 = %2").arg(key).arg(value)));
        }
        QCOMPARE(saved.beginReadArray(QStringLiteral("history")), 1);
        saved.endArray();
    }

    // Out of memory while a book opens, in a process held to a little more mapped memory than it
    // takes to open an ordinary book: a chapter too large for what is left runs it out of memory,
    // a flood of line breaks in a few kilobytes is counted past the budget before it is built.
    // Either book is refused with its reason, and the reader stays up, saves and quits normally.
    void bookOutOfMemoryIsRefused_data()
    {
        QTest::addColumn<QByteArray>("chapter");
        QTest::addColumn<int>("chapters"); // read side by side, on the opening thread and the pool's
        QTest::addColumn<qint64>("room"); // over what an ordinary book took
        QTest::addColumn<QString>("error"); // the start of the refusal's text
        const QByteArray large(250 * 1024 * 1024, ' ');
        QTest::newRow("a chapter larger than what is left")
            << large << 1 << qint64(160) * 1024 * 1024 << QStringLiteral("Not enough memory to open this book: ");
        QTest::newRow("chapters larger than what is left")
            << large << 4 << qint64(160) * 1024 * 1024 << QStringLiteral("Not enough memory to open this book: ");
        QTest::newRow("five million line breaks") << "<p>" + QByteArray("<br/>").repeated(5000000) + "</p>" << 1
                                                 << qint64(512) * 1024 * 1024
                                                 << QStringLiteral("Book too large for the memory of this computer (");
    }
    void bookOutOfMemoryIsRefused()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer maps more than any limit of mapped memory allows");
#endif
        QFETCH(QByteArray, chapter);
        QFETCH(int, chapters);
        QFETCH(qint64, room);
        QFETCH(QString, error);
        QVERIFY(writeEpub(QStringLiteral("books/ordinary.epub"), 64, 20));
        const Run ordinary = start({QStringLiteral("books/ordinary.epub")}, QStringLiteral("[qml] Opened "));
        QVERIFY2(ordinary.sawLine && ordinary.peakAddressSpace > 0, qPrintable(ordinary.output));

        TestEpub::Book book;
        book.title = "Heavy";
        book.spine = TestEpub::numberedChapters(QList<QByteArray>(
            chapters, "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title></head>"
                      "<body>" + chapter + "</body></html>"));
        const QString path = home->filePath(QStringLiteral("books/heavy.epub"));
        QVERIFY(TestEpub::write(path, book));
        chapter.clear();
        const Run run = start({path}, QStringLiteral("Book load failed:"), SIGTERM, ordinary.peakAddressSpace + room);
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        const QRegularExpression refusal(QStringLiteral("Book load failed: \"%1\" — \"%2[^\"]*%1\"")
                                              .arg(QRegularExpression::escape(path), QRegularExpression::escape(error)));
        QVERIFY2(refusal.match(run.output).hasMatch(), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("Settings saved to: ")), qPrintable(run.output));
    }

    // SIGTERM while a chapter of one unbreakable run of five million characters is measured and
    // laid out, on the GUI thread and on the pool: every long loop of the layout stops for it, and
    // the run is laid out in seconds, not minutes. The bound is far above what stopping takes and
    // far below the quarter of an hour laying such a run out took.
    void quitsPromptlyWhileLayingOutOneRun_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("a letter and five million accents") << u'a' + QString(5000000, QChar(0x0301));
        QTest::newRow("five million no-break spaces") << QString(5000000, QChar(0x00A0));
        QTest::newRow("five million letters") << QString(5000000, u'x');
    }
    void quitsPromptlyWhileLayingOutOneRun()
    {
        QFETCH(QString, run);
        TestEpub::Book book;
        book.title = "Run";
        book.spine = TestEpub::numberedChapters({"<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                                                 "<head><title>c</title></head><body><p>" + run.toUtf8() + "</p></body></html>"});
        const QString path = home->filePath(QStringLiteral("books/run.epub"));
        QVERIFY(TestEpub::write(path, book));
        QVERIFY(QFileInfo(path).size() < 64 * 1024);
        const Run quit = start({path}, QStringLiteral("Opening book:"), SIGTERM, 0, 1500);
        QVERIFY2(quit.sawLine, qPrintable(quit.output));
        QCOMPARE(quit.exitCode, 0);
        QVERIFY2(quit.quitMs < 3000, qPrintable(QStringLiteral("quitting took %1 ms").arg(quit.quitMs)));
        QVERIFY2(quit.output.contains(QStringLiteral("Settings saved to: ")), qPrintable(quit.output));
    }

    // A book whose remote pictures come from a server that sends one byte now and then, and from
    // one that never answers: quitting stops every download and waits for none (a quit that
    // waited for even one silent server would take the transfer timeout).
    void quitsWithoutWaitingForDownloads()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer trickle{200, "image/png", TestImages::png(50, 50)};
        trickle.trickleMs = 1000;
        server.route(QStringLiteral("/trickle.png"), trickle);
        LocalHttpServer::Answer silent;
        silent.hang = true;
        QByteArray body = "<p>Pictures from afar.</p><img src=\"" + server.url(QStringLiteral("/trickle.png")).toUtf8() + "\"/>";
        for (int i = 0; i < 20; ++i) {
            const QString path = QStringLiteral("/silent%1.png").arg(i);
            server.route(path, silent);
            body += "<img src=\"" + server.url(path).toUtf8() + "\"/>";
        }
        TestEpub::Book book;
        book.title = "Remote";
        book.spine = TestEpub::numberedChapters({"<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                                                 "<head><title>c</title></head><body>" + body + "</body></html>"});
        QVERIFY(TestEpub::write(home->filePath(QStringLiteral("books/remote.epub")), book));

        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(home->path());
        process.start(QStringLiteral(VELLORA_BINARY), {QStringLiteral("books/remote.epub")});
        QVERIFY(process.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections(QStringLiteral("/trickle.png")) == 1, 60000);
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(60000));
        const qint64 quitMs = quitting.elapsed();
        const QString output = QString::fromUtf8(process.readAll());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(output.contains(QStringLiteral("Settings saved to: ")), qPrintable(output));
        QVERIFY2(quitMs < HttpDownload::kTimeoutMs, qPrintable(QStringLiteral("quitting took %1 ms").arg(quitMs)));
    }

    // SIGHUP (the terminal the reader was started from closes) saves and quits like SIGTERM and
    // SIGINT do; one the process inherited as ignored (nohup) stays ignored.
    void everyStopSignalSaves_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void everyStopSignalSaves()
    {
        QFETCH(int, signal);
        const Run run = start({QStringLiteral("books/tale.txt")}, QStringLiteral("[qml] Opened "), signal);
        QVERIFY2(run.sawLine, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(QStringLiteral("Settings saved to: ")), qPrintable(run.output));
        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("ui/lastFilePath")).toString(),
                 QDir(home->path()).canonicalPath() + QStringLiteral("/books/tale.txt"));
    }

    void hangupIgnoredByTheStarterStaysIgnored()
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        process.start(QStringLiteral(VELLORA_BINARY), {});
        QVERIFY(process.waitForStarted(30000));
        QString output;
        while (!output.contains(QStringLiteral("Rendering API: ")) && process.waitForReadyRead(30000))
            output += QString::fromUtf8(process.readAll());
        const qint64 pid = process.processId();
        QVERIFY2(pid > 0, qPrintable(output));
        const QByteArray status = procStatus(pid);
        QVERIFY(signalsIn(status, "SigIgn:").contains(SIGHUP));
        QVERIFY(signalsIn(status, "SigCgt:").contains(SIGTERM));
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
    }

    // A stop request while the program is still being loaded, before any of its code could handle
    // it (the libraries take tens of milliseconds to bind): it waits, held back, and the
    // application quits as asked and saves once it can.
    void stopWhileLoadingSaves()
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELLORA_BINARY), {});
        QVERIFY(process.waitForStarted(30000));
        const qint64 pid = process.processId();
        // The moment the old program died in: the signal would be fatal were it not held back.
        bool heldBackUnhandled = false;
        while (process.state() == QProcess::Running) {
            const QByteArray status = procStatus(pid);
            if (signalsIn(status, "SigCgt:").contains(SIGTERM))
                break;
            if (signalsIn(status, "SigBlk:").contains(SIGTERM)) {
                heldBackUnhandled = true;
                break;
            }
        }
        QVERIFY2(heldBackUnhandled, "the stop signal was never held back before the handler was set");
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAll());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(output.contains(QStringLiteral("Settings saved to: ")), qPrintable(output));
    }

private:
    QString storePath() const { return home->filePath(QStringLiteral("config/Vellora/Vellora.ini")); }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(home->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A chapter's paragraphs of ordinary prose, as an EPUB of that many chapters.
    bool writeEpub(const QString& name, int chapters, int paragraphs)
    {
        QByteArray body;
        for (int i = 0; i < paragraphs; ++i)
            body += "<p>The lamplighter walked the <em>long</em> street at dusk and lit lamp " + QByteArray::number(i)
                + ", then the next one, and the one after that.</p>";
        const QByteArray chapter = "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                                   "<head><title>c</title></head><body>" + body + "</body></html>";
        TestEpub::Book book;
        book.title = "Heavy";
        book.spine = TestEpub::numberedChapters(QList<QByteArray>(chapters, chapter));
        return TestEpub::write(home->filePath(name), book);
    }

    // A store whose last file and newest history entry is path, beside an ordinary book.
    void seedStore(const QString& path)
    {
        QSettings seed(storePath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("version"), 4);
        seed.setValue(QStringLiteral("ui/lastFilePath"), path);
        seed.beginWriteArray(QStringLiteral("history"));
        seed.setArrayIndex(0);
        seed.setValue(QStringLiteral("filePath"), path);
        seed.setValue(QStringLiteral("lastOpened"), QStringLiteral("2024-01-02T10:00:00Z"));
        seed.setArrayIndex(1);
        seed.setValue(QStringLiteral("filePath"), home->filePath(QStringLiteral("books/tale.txt")));
        seed.setValue(QStringLiteral("lastOpened"), QStringLiteral("2024-01-01T10:00:00Z"));
        seed.endArray();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home->filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // What /proc says of the process: empty once it is gone.
    static QByteArray procStatus(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        return status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    }

    // The signals one line of that status lists ("SigBlk:", "SigCgt:", "SigIgn:").
    static QList<int> signalsIn(const QByteArray& status, const char* field)
    {
        for (const QByteArray& line : status.split('\n')) {
            if (!line.startsWith(field))
                continue;
            const quint64 mask = line.mid(qsizetype(qstrlen(field))).trimmed().toULongLong(nullptr, 16);
            QList<int> signals;
            for (int signal = 1; signal <= 64; ++signal) {
                if (mask & (quint64(1) << (signal - 1)))
                    signals.append(signal);
            }
            return signals;
        }
        return {};
    }

    // addressSpace: the process's limit of mapped memory (as `ulimit -v` sets it), 0 for none.
    // afterMs: how long the stop signal waits once `until` is seen.
    Run start(const QStringList& arguments, const QString& until, int stopSignal = SIGTERM, qint64 addressSpace = 0,
              int afterMs = 0)
    {
        QProcess process;
        if (addressSpace > 0) {
            process.setChildProcessModifier([addressSpace] {
                const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
                ::setrlimit(RLIMIT_AS, &limit);
            });
        }
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(home->path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELLORA_BINARY), arguments);
        Run run;
        if (!process.waitForStarted(30000))
            return run;
        QElapsedTimer deadline;
        deadline.start();
        while (!run.sawLine && process.state() == QProcess::Running && deadline.elapsed() < 60000) {
            process.waitForReadyRead(500);
            run.output += QString::fromUtf8(process.readAll());
            run.sawLine = run.output.contains(until);
        }
        if (run.sawLine && afterMs > 0)
            process.waitForFinished(afterMs);
        // A process that already ended has pid 0, and kill(0, ...) would end this whole process group.
        const qint64 pid = process.processId();
        QElapsedTimer quitting;
        quitting.start();
        if (process.state() == QProcess::Running && pid > 0) {
            run.peakAddressSpace = peakAddressSpace(procStatus(pid));
            ::kill(pid_t(pid), stopSignal);
        }
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(60000))
            process.kill();
        run.quitMs = quitting.elapsed();
        run.output += QString::fromUtf8(process.readAll());
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -200;
        return run;
    }

    std::unique_ptr<QTemporaryDir> home;
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"

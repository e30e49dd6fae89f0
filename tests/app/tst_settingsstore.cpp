// Runs the built application as real processes over one settings store in a temporary home: several
// instances quitting in turn or at once, stop requests while a book is being reopened, stores that
// cannot be read, are damaged, are of another version or are not regular files, locks left behind,
// a full disk and a missing home folder.
#include "AppState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 120000;

// How an instance is started besides its arguments.
struct Start {
    bool asNobody = false;        // as the unprivileged user 65534
    bool withoutHome = false;     // no HOME, XDG_CONFIG_HOME or XDG_CACHE_HOME
    QList<std::pair<QString, QString>> variables; // set in its environment, after the above
    std::function<void()> inChild; // run in the child before the program (as the super-user)
};

// Becomes the unprivileged user: the super-user reads every file, so a store's permissions only
// hold for other users.
void becomeNobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(99);
}

// One running instance of the application. Readiness is read from its log, never guessed by time.
class AppProcess {
public:
    AppProcess(const QString& home, const QStringList& arguments, const Start& start = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (start.withoutHome) {
            for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                environment.remove(QString::fromLatin1(name));
        }
        for (const auto& [name, value] : start.variables)
            environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(home);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setChildProcessModifier([start] {
            if (start.inChild)
                start.inChild();
            if (start.asNobody)
                becomeNobody();
        });
        m_process.start(QStringLiteral(VELLORA_BINARY), arguments);
        m_process.waitForStarted(kWaitMs);
    }

    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    // Reads the log until `line` appears; false when the process ends first.
    bool waitFor(const QString& line)
    {
        while (!m_output.contains(line)) {
            if (m_process.state() != QProcess::Running)
                return (m_output += QString::fromUtf8(m_process.readAll())).contains(line);
            m_process.waitForReadyRead(1000);
            m_output += QString::fromUtf8(m_process.readAll());
        }
        return true;
    }

    void stop()
    {
        // A process that already ended has pid 0, and kill(0, ...) would stop this whole group.
        const qint64 pid = m_process.processId();
        if (m_process.state() == QProcess::Running && pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }

    // Waits for the end; the exit code, or -200 for a crash or a process that did not end.
    int finish()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kWaitMs))
            m_process.kill();
        m_output += QString::fromUtf8(m_process.readAll());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -200;
    }

    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("books")));
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("config/Vellora")));
    }

    // Instances on one store, each with its own book, stopped one after the other (in either
    // order) or all at once: every book is in the history with its position, and a preference only
    // a later instance changed (it loads a font size past the limit and saves the limited one) is
    // not undone by an earlier instance that quits after it.
    void instancesKeepEachOthersSaves_data()
    {
        QTest::addColumn<int>("instances");
        QTest::addColumn<QString>("stopping");
        QTest::newRow("two, first quits first") << 2 << QStringLiteral("in order");
        QTest::newRow("two, first quits last") << 2 << QStringLiteral("in reverse");
        QTest::newRow("two at once") << 2 << QStringLiteral("at once");
        QTest::newRow("three, in order") << 3 << QStringLiteral("in order");
        QTest::newRow("three at once") << 3 << QStringLiteral("at once");
    }
    void instancesKeepEachOthersSaves()
    {
        QFETCH(int, instances);
        QFETCH(QString, stopping);
        QStringList books;
        std::vector<std::unique_ptr<AppProcess>> running;
        for (int i = 0; i < instances; ++i) {
            books.append(writeBook(QStringLiteral("book%1.txt").arg(i), "Book " + QByteArray::number(i) + "\n\nIts one paragraph.\n"));
            if (i == 1) {
                // Edited by hand while the first instance runs: the instances started now load it.
                QSettings edit(storePath(), QSettings::IniFormat);
                edit.setValue(QStringLiteral("reading/fontSize"), 500);
                edit.setValue(QStringLiteral("customTheme/surface"), QStringLiteral("#123456"));
            }
            running.push_back(std::make_unique<AppProcess>(m_home->path(), QStringList{books.last()}));
            QVERIFY2(running.back()->waitFor(QStringLiteral("[qml] Opened ") + books.last()), qPrintable(running.back()->output()));
        }
        if (stopping == QLatin1String("in reverse"))
            std::reverse(running.begin(), running.end());
        for (auto& instance : running) {
            instance->stop();
            if (stopping != QLatin1String("at once"))
                QCOMPARE(instance->finish(), 0);
        }
        for (auto& instance : running) {
            QCOMPARE(instance->finish(), 0);
            QVERIFY2(instance->output().contains(QStringLiteral("Settings saved to: ")), qPrintable(instance->output()));
        }

        QSettings store(storePath(), QSettings::IniFormat);
        QStringList inHistory;
        const int size = store.beginReadArray(QStringLiteral("history"));
        for (int i = 0; i < size; ++i) {
            store.setArrayIndex(i);
            inHistory.append(store.value(QStringLiteral("filePath")).toString());
        }
        store.endArray();
        std::sort(inHistory.begin(), inHistory.end());
        QCOMPARE(inHistory, books);
        store.beginGroup(QStringLiteral("saved-progress"));
        QCOMPARE(store.childGroups().size(), instances);
        store.endGroup();
        QCOMPARE(store.value(QStringLiteral("reading/fontSize")).toInt(), 72);
        QCOMPARE(store.value(QStringLiteral("customTheme/surface")).toString(), QStringLiteral("#123456"));
        QVERIFY(books.contains(store.value(QStringLiteral("ui/lastFilePath")).toString()));
    }

    // A stop request at any moment of the start, before or while the last book is reopened (a long
    // text that takes a while to open), keeps that book as the one to reopen.
    void stopWhileTheBookReopensKeepsIt_data()
    {
        QTest::addColumn<QString>("readyLine");
        QTest::addColumn<int>("thenMs");
        // Logged while the stores are made, before the window exists (the stored window is larger
        // than the screen).
        QTest::newRow("before the window") << QStringLiteral("does not fit the screens") << 0;
        QTest::newRow("as the window shows") << QStringLiteral("Rendering API: ") << 0;
        QTest::newRow("while opening") << QStringLiteral("Rendering API: ") << 100;
        QTest::newRow("later while opening") << QStringLiteral("Rendering API: ") << 400;
    }
    void stopWhileTheBookReopensKeepsIt()
    {
        QFETCH(QString, readyLine);
        QFETCH(int, thenMs);
        QByteArray paragraph;
        for (int i = 0; paragraph.size() < 4000; ++i)
            paragraph += "The lamplighter walked the long street at dusk, lamp " + QByteArray::number(i) + ". ";
        QByteArray text;
        while (text.size() < 24 * 1024 * 1024)
            text += paragraph + "\n\n";
        const QString book = writeBook(QStringLiteral("long.txt"), text);
        {
            QSettings seed(storePath(), QSettings::IniFormat);
            seed.setValue(QStringLiteral("version"), 4);
            seed.setValue(QStringLiteral("ui/lastFilePath"), book);
            seed.setValue(QStringLiteral("window/width"), 100000);
        }
        AppProcess app(m_home->path(), {});
        QVERIFY2(app.waitFor(readyLine), qPrintable(app.output()));
        if (thenMs > 0)
            QTest::qSleep(thenMs);
        app.stop();
        QCOMPARE(app.finish(), 0);
        QVERIFY2(app.output().contains(QStringLiteral("Settings saved to: ")), qPrintable(app.output()));
        QCOMPARE(QSettings(storePath(), QSettings::IniFormat).value(QStringLiteral("ui/lastFilePath")).toString(), book);
    }

    // A store the application cannot read (no permission, a folder in its place) is neither moved
    // nor written, and the log says why at start and that nothing was saved at quit.
    void unreadableStoreIsLeftAlone_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("no permission") << false;
        QTest::newRow("a folder in its place") << true;
    }
    void unreadableStoreIsLeftAlone()
    {
        QFETCH(bool, folder);
        const QString book = writeBook(QStringLiteral("tale.txt"), "Tale\n\nA short tale.\n");
        const QByteArray stored = "version=4\n[history]\n1\\filePath=/books/kept.epub\n1\\lastOpened=2024-01-01T10:00:00Z\nsize=1\n";
        bool asNobody = false;
        if (folder) {
            QVERIFY(QDir().mkpath(storePath()));
            writeFile(storePath() + QStringLiteral("/inside"), stored);
        } else {
            writeFile(storePath(), stored);
            QVERIFY(QFile::setPermissions(storePath(), QFileDevice::Permissions()));
            asNobody = ::geteuid() == 0;
            if (asNobody) {
                // Everything but the store is open to the unprivileged user, its folder included, so
                // nothing but the application's own rule keeps the store in place.
                for (const QString& path : {m_home->path(), m_home->filePath(QStringLiteral("books")),
                                            m_home->filePath(QStringLiteral("config")),
                                            m_home->filePath(QStringLiteral("config/Vellora"))})
                    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
                QCOMPARE(::chmod(QFile::encodeName(book).constData(), 0644), 0);
            }
        }
        AppProcess app(m_home->path(), {book}, Start{asNobody});
        QVERIFY2(app.waitFor(QStringLiteral("[qml] Opened ") + book), qPrintable(app.output()));
        app.stop();
        QCOMPARE(app.finish(), 0);
        QCOMPARE(QDir(m_home->filePath(QStringLiteral("config/Vellora"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Vellora.ini")});
        QFile::setPermissions(storePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(readFile(folder ? storePath() + QStringLiteral("/inside") : storePath()), stored);

        const QString output = app.output();
        const QRegularExpression startLine(QStringLiteral("Settings store %1 could not be read \\([^)]+\\); it is left as it is, and "
                                                          "this run starts from defaults and saves nothing")
                                               .arg(QRegularExpression::escape(storePath())));
        QVERIFY2(startLine.match(output).hasMatch(), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Settings not saved: the store %1 could not be read").arg(storePath())),
                 qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("Settings saved to:")), qPrintable(output));
    }

    // A damaged store is kept aside as it was and read as far as it reads; the run saves it whole
    // again. The log says so, not that the store could not be written (it was), also for a line
    // of zero bytes, a byte-order mark and damage made while the application runs.
    void damagedStoresAreKeptAsideAndSaved_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("damageWhileRunning");
        QTest::addColumn<bool>("keptAside");
        const QByteArray history = "[history]\n1\\filePath=/books/kept.epub\n1\\lastOpened=2024-01-01T10:00:00Z\n1\\progress=0.5\nsize=1\n";
        QTest::newRow("a header cut short") << "version=4\n[ui\nlastFilePath=/books/a.epub\n" + history << QByteArray() << true;
        QTest::newRow("a line of zero bytes") << QByteArray("version=4\n\0\n", 12) + history << QByteArray() << true;
        QTest::newRow("a store cut short") << "version=4\n" + history + "[reading]\nfontSi" << QByteArray() << true;
        QTest::newRow("a byte-order mark") << "\xef\xbb\xbf[General]\nversion=4\n" + history << QByteArray() << false;
        QTest::newRow("damaged while running") << "version=4\n" + history << QByteArray("\n[broken\n\0\n", 11) << true;
    }
    void damagedStoresAreKeptAsideAndSaved()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, damageWhileRunning);
        QFETCH(bool, keptAside);
        const QString book = writeBook(QStringLiteral("tale.txt"), "Tale\n\nA short tale.\n");
        writeFile(storePath(), stored);
        AppProcess app(m_home->path(), {book});
        QVERIFY2(app.waitFor(QStringLiteral("[qml] Opened ") + book), qPrintable(app.output()));
        QByteArray damaged = stored;
        if (!damageWhileRunning.isEmpty()) {
            damaged = readFile(storePath()) + damageWhileRunning;
            writeFile(storePath(), damaged);
        }
        app.stop();
        QCOMPARE(app.finish(), 0);
        const QString output = app.output();
        QVERIFY2(!output.contains(QStringLiteral("could not be written")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Settings saved to: \"%1\"").arg(storePath())), qPrintable(output));
        if (keptAside) {
            const QString said = damageWhileRunning.isEmpty() ? QStringLiteral("Settings store %1 is damaged: ")
                                                              : QStringLiteral("Settings store %1 was damaged while the application ran: ");
            QVERIFY2(output.contains(said.arg(storePath()) + QStringLiteral("the lines that cannot be read are left out, and the "
                                                                            "store as it was is kept as %1.corrupt").arg(storePath())),
                     qPrintable(output));
            QCOMPARE(readFile(storePath() + QStringLiteral(".corrupt")), damaged);
        } else {
            QVERIFY2(!output.contains(QStringLiteral("damaged")), qPrintable(output));
            QVERIFY(!QFileInfo::exists(storePath() + QStringLiteral(".corrupt")));
        }
        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.status(), QSettings::NoError);
        QCOMPARE(store.value(QStringLiteral("ui/lastFilePath")).toString(), book);
        QStringList paths;
        for (const QString& element : store.childGroups().contains(QStringLiteral("history")) ? groupsOf(store, QStringLiteral("history")) : QStringList())
            paths.append(store.value(QStringLiteral("history/%1/filePath").arg(element)).toString());
        paths.sort();
        QStringList expected{book, QStringLiteral("/books/kept.epub")};
        expected.sort();
        QCOMPARE(paths, expected);
    }

    // A store of another layout version, or of none, is kept aside under a name that says which,
    // the log says so, and the run starts from an empty store.
    void storesOfOtherVersionsAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("versionLine");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("said");
        QTest::newRow("no version") << QByteArray() << ".unversioned" << "has no layout version";
        QTest::newRow("4.0") << QByteArray("version=4.0\n") << ".version-4.0" << "has layout version \"4.0\", not 4";
        QTest::newRow("5, from a newer build") << QByteArray("version=5\n") << ".version-5" << "has layout version \"5\", not 4";
    }
    void storesOfOtherVersionsAreKeptAside()
    {
        QFETCH(QByteArray, versionLine);
        QFETCH(QString, suffix);
        QFETCH(QString, said);
        const QByteArray stored = versionLine + "[reading]\nfontSize=20\n[history]\n1\\filePath=/books/kept.epub\n"
                                                "1\\lastOpened=2024-01-01T10:00:00Z\nsize=1\n";
        writeFile(storePath(), stored);
        AppProcess app(m_home->path(), {});
        QVERIFY2(app.waitFor(QStringLiteral("Rendering API: ")), qPrintable(app.output()));
        app.stop();
        QCOMPARE(app.finish(), 0);
        QVERIFY2(app.output().contains(QStringLiteral("Settings store %1 %2; kept as %1%3 and starting with defaults")
                                           .arg(storePath(), said, suffix)),
                 qPrintable(app.output()));
        QCOMPARE(readFile(storePath() + suffix), stored);
        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("version")).toInt(), 4);
        QVERIFY(!store.contains(QStringLiteral("history/1/filePath")));
        QCOMPARE(store.value(QStringLiteral("reading/fontSize")).toInt(), 16);
    }

    // Only a regular file (or a link to one) is read or written: a named pipe, a socket, a device,
    // a dangling link or a file far larger than any store in the store's place is left as it is,
    // the start does not wait on it, the log says why, and a stop request is answered.
    void specialFilesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("named pipe") << "pipe" << "is not a regular file but a named pipe";
        QTest::newRow("link to a named pipe") << "link to pipe" << "is a link to a named pipe, not to a regular file";
        QTest::newRow("socket") << "socket" << "is not a regular file but a socket";
        QTest::newRow("dangling link") << "dangling link" << "is a link to a file that does not exist";
        QTest::newRow("link to a device") << "link to device" << "is a link to a character device, not to a regular file";
        QTest::newRow("a sparse file of 4 GiB") << "huge" << "is larger (4294967296 bytes) than any store this application writes";
        QTest::newRow("pipe beside it, where Qt looks for organisation settings") << "fallback pipe" << QString();
    }
    void specialFilesAreLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString config = m_home->filePath(QStringLiteral("config"));
        const QByteArray store = QFile::encodeName(storePath());
        const QByteArray pipe = QFile::encodeName(m_home->filePath(QStringLiteral("pipe")));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(store.constData(), 0600), 0);
        } else if (kind == QLatin1String("link to pipe")) {
            QCOMPARE(::symlink(pipe.constData(), store.constData()), 0);
        } else if (kind == QLatin1String("socket")) {
            QVERIFY(makeSocketFile(store));
        } else if (kind == QLatin1String("dangling link")) {
            QCOMPARE(::symlink("/nonexistent/Vellora.ini", store.constData()), 0);
        } else if (kind == QLatin1String("link to device")) {
            if (::geteuid() != 0)
                QSKIP("making a device node needs the super-user");
            const QByteArray device = QFile::encodeName(m_home->filePath(QStringLiteral("null-device")));
            QCOMPARE(::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
            QCOMPARE(::symlink(device.constData(), store.constData()), 0);
        } else if (kind == QLatin1String("huge")) {
            QFile huge(storePath());
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(4) << 30));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(config + QStringLiteral("/Vellora.ini")).constData(), 0600), 0);
        }
        struct stat before {};
        QCOMPARE(::lstat(store.constData(), &before), kind.startsWith(QLatin1String("fallback")) ? -1 : 0);
        AppProcess app(m_home->path(), {});
        QVERIFY2(app.waitFor(QStringLiteral("Rendering API: ")), qPrintable(app.output()));
        app.stop();
        QCOMPARE(app.finish(), 0);
        const QString output = app.output();
        if (said.isEmpty()) {
            QVERIFY2(output.contains(QStringLiteral("Settings saved to: ")), qPrintable(output));
            return;
        }
        QVERIFY2(output.contains(QStringLiteral("Settings store %1 %2; it is left as it is").arg(storePath(), said)), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Settings not saved: the store %1 %2").arg(storePath(), said)), qPrintable(output));
        struct stat after {};
        QCOMPARE(::lstat(store.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        if (kind == QLatin1String("link to device")) {
            struct stat device {};
            QCOMPARE(::stat(store.constData(), &device), 0);
            QVERIFY(S_ISCHR(device.st_mode));
        }
    }

    // A store that becomes a named pipe while the application runs is neither read nor replaced at
    // the quit, which does not wait on it.
    void storeTurnedIntoAPipeIsLeftAlone()
    {
        writeFile(storePath(), "version=4\n[reading]\nfontSize=20\n");
        AppProcess app(m_home->path(), {});
        QVERIFY2(app.waitFor(QStringLiteral("Rendering API: ")), qPrintable(app.output()));
        QVERIFY(QFile::remove(storePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(storePath()).constData(), 0600), 0);
        app.stop();
        QCOMPARE(app.finish(), 0);
        QVERIFY2(app.output().contains(QStringLiteral("Settings could not be written to %1: it is now a named pipe, not a regular file")
                                           .arg(storePath())),
                 qPrintable(app.output()));
        QVERIFY(QFileInfo(storePath()).exists() && !QFileInfo(storePath()).isFile());
    }

    // A save lock left by a process that is gone, or something else in its place, is taken over:
    // the quit does not wait for it, and saves.
    void staleLocksAreTakenOver_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("kind");
        for (const char* lock : {".save-lock", ".lock"}) {
            const QString name = QString::fromLatin1(lock);
            QTest::addRow("%s: a folder", lock) << name << "folder";
            QTest::addRow("%s: a dangling link", lock) << name << "dangling link";
            QTest::addRow("%s: a named pipe", lock) << name << "pipe";
            QTest::addRow("%s: an empty file", lock) << name << "empty";
            QTest::addRow("%s: a holder that is gone", lock) << name << "gone";
            QTest::addRow("%s: words", lock) << name << "garbage";
        }
        QTest::newRow(".save-lock: a folder with files in it") << ".save-lock" << "full folder";
    }
    void staleLocksAreTakenOver()
    {
        QFETCH(QString, lock);
        QFETCH(QString, kind);
        writeFile(storePath(), "version=4\n");
        const QString path = storePath() + lock;
        const QByteArray path8 = QFile::encodeName(path);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("full folder")) {
            QVERIFY(QDir().mkpath(path));
            writeFile(path + QStringLiteral("/inside"), "x");
        } else if (kind == QLatin1String("dangling link")) {
            QCOMPARE(::symlink("/nonexistent/lock", path8.constData()), 0);
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(path8.constData(), 0600), 0);
        } else if (kind == QLatin1String("empty")) {
            writeFile(path, QByteArray());
        } else if (kind == QLatin1String("garbage")) {
            writeFile(path, "not a lock at all\n");
        } else {
            // The lock a process took and kept when it was killed: its record names it, alive then.
            QProcess gone;
            gone.start(QStringLiteral("true"), {});
            QVERIFY(gone.waitForFinished());
            writeFile(path, QByteArray::number(gone.processId()) + "\nvellora-app\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        AppProcess app(m_home->path(), {});
        QVERIFY2(app.waitFor(QStringLiteral("Rendering API: ")), qPrintable(app.output()));
        QElapsedTimer quitting;
        quitting.start();
        app.stop();
        QCOMPARE(app.finish(), 0);
        const QString output = app.output();
        QVERIFY2(output.contains(QStringLiteral("Settings saved to: ")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("locked for")), qPrintable(output));
        // Far less than the wait a lock held by a live process earns.
        QVERIFY2(quitting.elapsed() < AppState::kSaveLockWaitMs, qPrintable(QStringLiteral("quitting took %1 ms").arg(quitting.elapsed())));
        QCOMPARE(QSettings(storePath(), QSettings::IniFormat).value(QStringLiteral("reading/fontSize")).toInt(), 16);
    }

    // A full disk is reported as a full disk, and the store keeps what it held.
    void fullDiskIsSaidToBeFull()
    {
        const QString folder = m_home->filePath(QStringLiteral("config/Vellora"));
        if (::geteuid() != 0 || QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) != 0)
            QSKIP("a small file system needs mounting a tmpfs (the super-user, with mount)");
        const auto unmount = qScopeGuard([folder] { QProcess::execute(QStringLiteral("umount"), {folder}); });
        const QByteArray stored = "version=4\n[reading]\nfontSize=20\n";
        writeFile(storePath(), stored);
        const QString book = writeBook(QStringLiteral("tale.txt"), "Tale\n\nA short tale.\n");
        AppProcess app(m_home->path(), {book});
        QVERIFY2(app.waitFor(QStringLiteral("[qml] Opened ") + book), qPrintable(app.output()));
        {
            QFile filler(folder + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
            }
        }
        app.stop();
        QCOMPARE(app.finish(), 0);
        const QString output = app.output();
        QVERIFY2(output.contains(QStringLiteral("Settings could not be written to %1: the disk is full").arg(storePath())), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("access denied")) && !output.contains(QStringLiteral("Settings saved to:")), qPrintable(output));
        QCOMPARE(readFile(storePath()), stored);
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(std::all_of(left.cbegin(), left.cend(), [](const QString& name) {
                     return name == QLatin1String("Vellora.ini") || name == QLatin1String("filler") || name.endsWith(QLatin1String("lock"));
                 }),
                 qPrintable(left.join(u' '))); // no half-written store left behind
    }

    // Without a home folder the store does not go to "/.config": the home folder the user database
    // names is used, and said; with none there, nothing is kept, and that is said too.
    void withoutHomeTheStoreIsNotUnderTheRoot_data()
    {
        QTest::addColumn<bool>("databaseHasAHome");
        QTest::addColumn<QString>("home"); // empty: not set
        QTest::newRow("the user database names a home") << true << QString();
        QTest::newRow("it names none that exists") << false << QString();
        QTest::newRow("a relative HOME") << true << "relative-home";
    }
    void withoutHomeTheStoreIsNotUnderTheRoot()
    {
        QFETCH(bool, databaseHasAHome);
        QFETCH(QString, home);
        if (::geteuid() != 0)
            QSKIP("a user database of the test's own needs the super-user (a private mount of /etc/passwd)");
        const QString databaseHome = m_home->filePath(QStringLiteral("from-database"));
        QVERIFY(QDir().mkpath(databaseHome));
        const QString passwd = m_home->filePath(QStringLiteral("passwd"));
        writeFile(passwd, "root:x:0:0:root:" + QFile::encodeName(databaseHasAHome ? databaseHome : QStringLiteral("/nonexistent"))
                              + ":/bin/sh\n");
        Start start;
        start.withoutHome = true;
        if (!home.isEmpty())
            start.variables = {{QStringLiteral("HOME"), home}};
        const QByteArray passwd8 = QFile::encodeName(passwd);
        start.inChild = [passwd8] {
            // This process alone sees the test's user database.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(passwd8.constData(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(98);
        };
        AppProcess app(m_home->path(), {}, start);
        QVERIFY2(app.waitFor(QStringLiteral("Rendering API: ")), qPrintable(app.output()));
        app.stop();
        const int code = app.finish();
        if (code == 98)
            QSKIP("this system does not allow a private mount");
        QCOMPARE(code, 0);
        const QString output = app.output();
        QVERIFY2(!output.contains(QStringLiteral("\"/.config")), qPrintable(output));
        if (databaseHasAHome) {
            const QString why = home.isEmpty() ? QStringLiteral("HOME is not set")
                                               : QStringLiteral("HOME (%1) is not an absolute path").arg(home);
            QVERIFY2(output.contains(QStringLiteral("%1; using %2, the home folder the user database gives").arg(why, databaseHome)),
                     qPrintable(output));
            QVERIFY(!QFileInfo::exists(m_home->filePath(home.isEmpty() ? QStringLiteral("none") : home)));
            const QString store = databaseHome + QStringLiteral("/.config/Vellora/Vellora.ini");
            QVERIFY2(output.contains(QStringLiteral("Settings saved to: \"%1\"").arg(store)), qPrintable(output));
            QCOMPARE(QSettings(store, QSettings::IniFormat).value(QStringLiteral("version")).toInt(), 4);
        } else {
            QVERIFY2(output.contains(QStringLiteral("HOME is not set, and the user database gives no home folder that exists; "
                                                    "settings and downloaded pictures are not kept on disk")),
                     qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("Settings not saved: there is no home folder to keep them in")), qPrintable(output));
            QVERIFY(!QFileInfo::exists(databaseHome + QStringLiteral("/.config")));
        }
    }

    // A relative HOME or XDG_CONFIG_HOME would put the store below the working folder: the
    // relative HOME is replaced as a missing one is, a relative XDG_CONFIG_HOME ignored.
    void relativeFoldersAreNotUsed()
    {
        Start start;
        start.variables = {{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("relative-config")},
                           {QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("relative-cache")}};
        AppProcess app(m_home->path(), {}, start);
        QVERIFY2(app.waitFor(QStringLiteral("Rendering API: ")), qPrintable(app.output()));
        app.stop();
        QCOMPARE(app.finish(), 0);
        const QString store = m_home->filePath(QStringLiteral(".config/Vellora/Vellora.ini"));
        QVERIFY2(app.output().contains(QStringLiteral("XDG_CONFIG_HOME (relative-config) is not an absolute path; it is ignored")),
                 qPrintable(app.output()));
        QVERIFY2(app.output().contains(QStringLiteral("Settings saved to: \"%1\"").arg(store)), qPrintable(app.output()));
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("relative-config"))));
    }

    // A history element whose last-opened date is missing or unreadable stays in the store.
    void undatedHistoryIsKept()
    {
        writeFile(storePath(), "version=4\n[history]\n1\\filePath=/books/nodate.epub\n1\\progress=0.5\n"
                               "2\\filePath=/books/baddate.epub\n2\\lastOpened=someday\n2\\progress=0.25\nsize=2\n");
        const QString book = writeBook(QStringLiteral("tale.txt"), "Tale\n\nA short tale.\n");
        AppProcess app(m_home->path(), {book});
        QVERIFY2(app.waitFor(QStringLiteral("[qml] Opened ") + book), qPrintable(app.output()));
        app.stop();
        QCOMPARE(app.finish(), 0);
        QSettings store(storePath(), QSettings::IniFormat);
        QStringList paths;
        for (const QString& element : groupsOf(store, QStringLiteral("history")))
            paths.append(store.value(QStringLiteral("history/%1/filePath").arg(element)).toString());
        paths.sort();
        QStringList expected{book, QStringLiteral("/books/baddate.epub"), QStringLiteral("/books/nodate.epub")};
        expected.sort();
        QCOMPARE(paths, expected);
    }

    // A history whose stored size is smaller than what it holds keeps every element it holds.
    void historyLongerThanItsSizeKeepsEveryBook()
    {
        QByteArray stored = "version=4\n[history]\n";
        for (int i = 1; i <= 5; ++i)
            stored += QByteArray::number(i) + "\\filePath=/books/b" + QByteArray::number(i) + ".epub\n" + QByteArray::number(i)
                + "\\lastOpened=2024-01-0" + QByteArray::number(i) + "T10:00:00Z\n";
        writeFile(storePath(), stored + "size=2\n");
        AppProcess app(m_home->path(), {});
        QVERIFY2(app.waitFor(QStringLiteral("Rendering API: ")), qPrintable(app.output()));
        app.stop();
        QCOMPARE(app.finish(), 0);
        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.beginReadArray(QStringLiteral("history")), 5);
        store.endArray();
    }

private:
    QString storePath() const { return m_home->filePath(QStringLiteral("config/Vellora/Vellora.ini")); }

    static QStringList groupsOf(QSettings& store, const QString& group)
    {
        store.beginGroup(group);
        const QStringList groups = store.childGroups();
        store.endGroup();
        return groups;
    }

    // A socket file at path, as a program serving on it leaves one.
    static bool makeSocketFile(const QByteArray& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return made;
    }

    // The book's path as the application records it (the temporary folder may sit behind a link).
    QString writeBook(const QString& name, const QByteArray& bytes)
    {
        writeFile(m_home->filePath(QStringLiteral("books/") + name), bytes);
        return QFileInfo(m_home->filePath(QStringLiteral("books/") + name)).canonicalFilePath();
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_home;
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"

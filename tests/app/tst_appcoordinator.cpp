/*
 * Drives the real back end through its coordinator. Each test builds a BackEnd over a fresh
 * settings file in a temporary folder, opens small books through Book, and checks what reaches the
 * reading model, the history, the UI state and the saved store. Openings are awaited with
 * QTRY_VERIFY, because Book reports loading() after openFromPath and only later has the book.
 * Quitting is simulated by invoking onAboutToQuit by name, and the store is read back with
 * QSettings.
 */
#include "AppCoordinator.h"
#include "AppState.h"
#include "Book.h"
#include "BookPositionStore.h"
#include "css/ColourScheme.h"
#include "formats/DefaultFormats.h"
#include "formats/FormatRegistry.h"
#include "HistoryModel.h"
#include "IFileDialogService.h"
#include "ReadingModel.h"
#include "ReadingPreferences.h"
#include "TestEpub.h"
#include "UiState.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// Book needs a dialog service, but these tests open books by path only.
class NoDialogs : public IFileDialogService {
public:
    void open(const QStringList&) override {}
};

// The real back end over a store in a temporary folder and the real table of formats.
struct BackEnd {
    // Members are built in declaration order, and each takes references to members declared above
    // it. Reordering the fields would hand constructors objects that do not exist yet.
    explicit BackEnd(const QString& storePath)
        : settings(storePath)
        , state(settings)
        , preferences(state)
        , uiState(state)
        , positions(state)
        , registry(DefaultFormats::table())
        , history(registry)
        , book(dialogs, registry)
        , readingModel(positions)
        , coordinator(book, readingModel, history, uiState, preferences, state)
    {
    }

    SettingsFile settings;
    AppState state;
    ReadingPreferences preferences;
    UiState uiState;
    BookPositionStore positions;
    FormatRegistry registry;
    HistoryModel history;
    NoDialogs dialogs;
    Book book;
    ReadingModel readingModel;
    AppCoordinator coordinator;
};

} // namespace

class TestAppCoordinator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row, so no settings or history carry over.
    // Replacing dir deletes the previous folder.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        bookA = writeBook(QStringLiteral("a.txt"), 40);
        bookB = writeBook(QStringLiteral("b.txt"), 40);
        backEnd = std::make_unique<BackEnd>(dir->filePath(QStringLiteral("store.ini")));
    }
    // The back end goes first, so it never outlives the folder its store and books live in.
    void cleanup() { backEnd.reset(); }

    void openingHandsTheBookOn()
    {
        open(bookA);
        QVERIFY(backEnd->readingModel.isTextMode());
        QVERIFY(backEnd->readingModel.rowCount() > 0);
        QCOMPARE(backEnd->uiState.lastFilePath(), bookA);
        // A newly opened book takes row 0 of the history, with progress 0.
        QCOMPARE(backEnd->history.filePath(0), bookA);
        QCOMPARE(backEnd->history.progress(0), 0.0);
    }

    void savedPositionsReachTheHistory()
    {
        open(bookA);
        // The third value is the progress the history reports.
        backEnd->readingModel.setScrollPosition(1, 0.0, 0.4);
        QCOMPARE(backEnd->history.progress(0), 0.4);
    }

    void openingAnotherRecordsTheOutgoingBookFirst()
    {
        open(bookA);
        backEnd->readingModel.setScrollPosition(1, 0.0, 0.3);
        QSignalSpy changed(&backEnd->history, &QAbstractItemModel::dataChanged);
        // openFromPath rather than open(): the history is checked before the new book has finished
        // opening.
        backEnd->book.openFromPath(bookB);
        QVERIFY(changed.count() >= 1); // A recorded at once, before the new book is open
        // While B is still loading, the last file is empty, so quitting now would not reopen A.
        QCOMPARE(backEnd->uiState.lastFilePath(), QString()); // A was dropped
        QTRY_VERIFY(backEnd->book.hasBook());
        QCOMPARE(backEnd->history.filePath(0), bookB);
        QCOMPARE(backEnd->history.filePath(1), bookA);
        QCOMPARE(backEnd->history.progress(1), 0.3);
        QCOMPARE(backEnd->uiState.lastFilePath(), bookB);
    }

    void reopeningKeepsTheStoredProgress()
    {
        // This entry is dated a day earlier with 0.7 progress; opening the book moves it to the
        // front and keeps 0.7 instead of resetting to 0.
        backEnd->history.addOrUpdateBook(bookA, 0.7, QDateTime::currentDateTimeUtc().addDays(-1));
        open(bookA);
        QCOMPARE(backEnd->history.filePath(0), bookA);
        QCOMPARE(backEnd->history.progress(0), 0.7);
    }

    // Books answer their colour-scheme queries with the scheme of the theme's colours: one whose
    // styles asked opens again when a theme change turns the answer; one that did not ask stays as
    // it is. The light palette keeps light text on dark pages, so it answers dark.
    void themeChangesReopenBooksThatAskForTheColourScheme()
    {
        UiState& ui = backEnd->uiState;
        ui.setThemeName(QStringLiteral("dark"));
        QVERIFY(ColourScheme::prefersDark());
        open(writeSchemeBook(QStringLiteral("night.epub")));
        QVERIFY(backEnd->book.reader()->followsColourScheme());
        QSignalSpy reopened(&backEnd->book, &Book::willOpenNewBook);

        // The light theme still answers dark, so the answer is unchanged and nothing reopens.
        ui.setThemeName(QStringLiteral("light"));
        QVERIFY(ColourScheme::prefersDark());
        QCOMPARE(reopened.count(), 0);
        ui.setThemeName(QStringLiteral("custom")); // its colours start at the dark values
        QVERIFY(ColourScheme::prefersDark());
        QCOMPARE(reopened.count(), 0);
        // Dark text on a light page turns the answer light, which gives the first reopen.
        ui.setCustomThemeColors({{QStringLiteral("readingText"), QStringLiteral("#202020")},
                                 {QStringLiteral("gradientBottom"), QStringLiteral("#f0f0f0")}});
        QVERIFY(!ColourScheme::prefersDark());
        QCOMPARE(reopened.count(), 1);
        QTRY_VERIFY(backEnd->book.hasBook());
        // Back to light, the answer is dark again, so the book reopens a second time.
        ui.setThemeName(QStringLiteral("light"));
        QVERIFY(ColourScheme::prefersDark());
        QCOMPARE(reopened.count(), 2);
        QTRY_VERIFY(backEnd->book.hasBook());
        ui.setCustomThemeColors({{QStringLiteral("gradientBottom"), QStringLiteral("#000000")}});
        ui.setThemeName(QStringLiteral("custom")); // only its page given: the dark text on it
        QVERIFY(ColourScheme::prefersDark());
        QCOMPARE(reopened.count(), 2);

        // This plain-text book never asked for the scheme, so theme changes must not reopen it.
        open(bookA);
        reopened.clear();
        ui.setThemeName(QStringLiteral("dark"));
        QVERIFY(ColourScheme::prefersDark());
        QCOMPARE(reopened.count(), 0);
        QCOMPARE(backEnd->book.filePath(), bookA);
    }

    void closingRecordsThenForgetsTheLastFile()
    {
        open(bookA);
        backEnd->readingModel.setScrollPosition(2, 0.0, 0.6);
        backEnd->book.close();
        QCOMPARE(backEnd->history.progress(0), 0.6);
        QCOMPARE(backEnd->uiState.lastFilePath(), QString());
        QCOMPARE(backEnd->readingModel.rowCount(), 0);
    }

    void quittingWithABookSavesEverything()
    {
        open(bookA);
        backEnd->readingModel.setScrollPosition(2, 0.0, 0.5);
        backEnd->preferences.setFontSize(21);
        backEnd->uiState.setThemeName(QStringLiteral("light"));
        // The info message is expected as well as silenced: Qt Test fails when an ignored message
        // never arrives.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Settings saved to: \".*store\\.ini\"$")));
        quit();

        QSettings stored(dir->filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("ui/lastFilePath")).toString(), bookA);
        QCOMPARE(stored.value(QStringLiteral("ui/themeName")).toString(), QStringLiteral("light"));
        QCOMPARE(stored.value(QStringLiteral("reading/fontSize")).toInt(), 21);
        // The test never sets the width, so 1024 is what the back end saves on its own.
        QCOMPARE(stored.value(QStringLiteral("window/width")).toInt(), 1024);
        QCOMPARE(stored.beginReadArray(QStringLiteral("history")), 1);
        stored.setArrayIndex(0);
        QCOMPARE(stored.value(QStringLiteral("filePath")).toString(), bookA);
        QCOMPARE(stored.value(QStringLiteral("progress")).toDouble(), 0.5);
        stored.endArray();
        const QStringList groups = stored.childGroups();
        // Saved positions go to a group whose name starts with saved-progress.
        QVERIFY(std::any_of(groups.cbegin(), groups.cend(), [](const QString& g) { return g.startsWith(QStringLiteral("saved-progress")); }));
    }

    // Quitting without a book forgets the last file once a book was closed or failed to open; quitting
    // before the window began to reopen the last book (a stop request during start-up) keeps it.
    void quittingWithoutABook_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("keepsTheBook");
        // With nothing done first, the last file stays as set by hand, as at a start-up stopped
        // early.
        QTest::newRow("before the reopening began") << QString() << true;
        QTest::newRow("after a close") << QStringLiteral("close") << false;
        QTest::newRow("after a failed opening") << QStringLiteral("fail") << false;
        QTest::newRow("after an opening given up") << QStringLiteral("give up") << false;
    }
    void quittingWithoutABook()
    {
        QFETCH(QString, before);
        QFETCH(bool, keepsTheBook);
        backEnd->uiState.setLastFilePath(bookA);
        if (before == QLatin1String("close")) {
            open(bookA);
            backEnd->book.close();
        } else if (before == QLatin1String("fail")) {
            // The path does not exist; waiting until loading ends lets the failure land before
            // quitting.
            backEnd->book.openFromPath(dir->filePath(QStringLiteral("missing.txt")));
            QTRY_VERIFY(!backEnd->book.loading());
        } else if (before == QLatin1String("give up")) {
            // Closing while the book is still loading gives the opening up.
            backEnd->book.openFromPath(bookA);
            backEnd->book.close();
        }
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Settings saved to: ")));
        quit();
        QSettings stored(dir->filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        // The default tells a missing key from an empty one: the forgetting rows must store an
        // empty path.
        QCOMPARE(stored.value(QStringLiteral("ui/lastFilePath"), QStringLiteral("unset")).toString(),
                 keepsTheBook ? bookA : QString());
    }

    // The last place the view reported before quitting is the one the history and the store hold.
    void quittingRecordsTheLastReportedPlace()
    {
        open(bookA);
        backEnd->readingModel.setScrollPosition(1, 0.0, 0.2);
        // Of the two reports, the later one (0.75) must be the one saved.
        backEnd->readingModel.setScrollPosition(3, 12.0, 0.75);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Settings saved to: ")));
        quit();
        QCOMPARE(backEnd->history.progress(0), 0.75);
        QSettings stored(dir->filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        QCOMPARE(stored.beginReadArray(QStringLiteral("history")), 1);
        stored.setArrayIndex(0);
        QCOMPARE(stored.value(QStringLiteral("progress")).toDouble(), 0.75);
        stored.endArray();
    }

    // Quitting while the last book is still opening (a slow start) keeps it for the next start, and
    // so does quitting while another book replaces the open one.
    void quittingWhileABookOpensKeepsIt_data()
    {
        QTest::addColumn<bool>("fromAnOpenBook");
        QTest::newRow("slow start") << false;
        QTest::newRow("replacing an open book") << true;
    }
    void quittingWhileABookOpensKeepsIt()
    {
        QFETCH(bool, fromAnOpenBook);
        if (fromAnOpenBook)
            open(bookA);
        backEnd->uiState.setLastFilePath(bookB);
        backEnd->book.openFromPath(bookB);
        // Checking loading() makes sure the quit arrives in the middle of the opening.
        QVERIFY(backEnd->book.loading());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Settings saved to: ")));
        quit();
        QSettings stored(dir->filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("ui/lastFilePath")).toString(), bookB);
        // Waiting here keeps cleanup from destroying the back end during the opening.
        QTRY_VERIFY(!backEnd->book.loading()); // the opening ends before the back end goes
    }

    // A store that cannot be written is reported as such, never as saved, and keeps what it held.
    void failedSaveIsReported_data()
    {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("why");
        QTest::newRow("folder is a file") << true << QStringLiteral("its folder is not a folder");
        QTest::newRow("read-only folder") << false << QStringLiteral("its folder is read-only");
    }
    void failedSaveIsReported()
    {
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, why);
        const QString folder = dir->filePath(QStringLiteral("store"));
        const QString storePath = folder + QStringLiteral("/store.ini");
        if (folderIsAFile) {
            // A file at the folder's path keeps the store's folder from being created.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            // Root ignores folder permissions, so this row would save successfully.
            if (geteuid() == 0)
                QSKIP("the super-user writes into read-only folders");
            QVERIFY(QDir().mkpath(folder));
            QFile store(storePath);
            QVERIFY(store.open(QIODevice::WriteOnly));
            store.write("version=4\n[ui]\nlastFilePath=/kept.txt\n");
            store.close();
            // Read and enter only: the existing store can be read but not replaced.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // Write permission comes back on every exit path, so QTemporaryDir can delete the folder.
        const auto writable = qScopeGuard([&] { QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner); });
        // Replaces the back end built by init, which is destroyed here.
        backEnd = std::make_unique<BackEnd>(storePath);
        open(bookA);
        // The messages are captured rather than ignored, so the expected text can include the
        // row's path and reason.
        const QStringList messages = messagesOf([this] { quit(); });
        QVERIFY2(messages.contains(QStringLiteral("Settings could not be written to %1: %2").arg(storePath, why)),
                 qPrintable(messages.join(u'\n')));
        QVERIFY(!messages.join(u'\n').contains(QStringLiteral("Settings saved to:")));
        backEnd.reset();
        // A failed save must leave the earlier content in place.
        if (!folderIsAFile)
            QCOMPARE(QSettings(storePath, QSettings::IniFormat).value(QStringLiteral("ui/lastFilePath")).toString(),
                     QStringLiteral("/kept.txt"));
    }

private:
    // A one-chapter EPUB whose style sheet has a dark-scheme rule.
    QString writeSchemeBook(const QString& name)
    {
        const QString path = dir->filePath(name);
        // On failure this returns an empty path, which makes open() fail with the book's error.
        return TestEpub::write(path, TestEpub::colourSchemeBook("Night", "Text.")) ? path : QString();
    }

    QString writeBook(const QString& name, int paragraphs)
    {
        const QString path = dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        for (int i = 0; i < paragraphs; ++i)
            file.write(QByteArray("Paragraph ") + QByteArray::number(i) + " of a tiny book, written by the test so that it has a few chunks of text to lay out.\n\n" + QByteArray(600, 'x') + "\n\n");
        return path;
    }

    void open(const QString& path)
    {
        backEnd->book.openFromPath(path);
        // Waits for either outcome; QVERIFY2 then shows the error if the opening failed.
        QTRY_VERIFY(backEnd->book.hasBook() || !backEnd->book.errorMessage().isEmpty());
        QVERIFY2(backEnd->book.hasBook(), qPrintable(backEnd->book.errorMessage()));
    }

    // The messages logged while `action` runs.
    static QStringList messagesOf(const std::function<void()>& action)
    {
        // A message handler is a plain function pointer, and a capturing lambda cannot convert to
        // one. The handler reaches the current list through this static instead.
        static QStringList* seen = nullptr;
        QStringList messages;
        seen = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { seen->append(message); });
        action();
        // The previous handler comes back before returning, so later logging reaches Qt Test
        // again.
        qInstallMessageHandler(previous);
        seen = nullptr;
        return messages;
    }

    // What QCoreApplication::aboutToQuit triggers.
    void quit() { QVERIFY(QMetaObject::invokeMethod(&backEnd->coordinator, "onAboutToQuit")); }

    std::unique_ptr<QTemporaryDir> dir;
    QString bookA;
    QString bookB;
    std::unique_ptr<BackEnd> backEnd;
};

QTEST_MAIN(TestAppCoordinator)
#include "tst_appcoordinator.moc"

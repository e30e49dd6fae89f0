/*
 * Tests the startup steps: picking the book named on the command line, decoding raw arguments,
 * fitting a stored window rectangle to given screen rectangles, naming scene graph rendering APIs
 * and, on Unix, quitting on SIGTERM. The data-driven tests build a throwaway SettingsFile in a
 * QTemporaryDir and wrap it in AppState and UiState. They write the stored values through UiState,
 * call one StartupSteps function and read the result back through UiState. The signal tests
 * install QuitOnTerminationSignals and raise SIGTERM from the first turn of the event loop. They
 * expect exec to return 0, and a 20 second timer exits with 1 if the signal is never handled.
 */
#include "AppState.h"
#include "QuitOnTerminationSignals.h"
#include "StartupSteps.h"
#include "UiState.h"
#include "SettingsFile.h"

#include <QDir>
#include <QWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

// Tells when it is asked to close, as a window of the interface runs its closing handlers then.
class ClosingWindow : public QWindow {
public:
    // The callback is moved in and runs on every Close event; whatever it captures must outlive
    // the window, as the list captured in the test does by being declared first.
    explicit ClosingWindow(std::function<void()> onClose)
        : m_onClose(std::move(onClose))
    {
    }

protected:
    bool event(QEvent* event) override
    {
        // The callback runs before the base handler, so it is recorded at the moment the close is
        // asked for, ahead of anything QWindow does with it.
        if (event->type() == QEvent::Close)
            m_onClose();
        // Passing the event on keeps QWindow's own close handling, so the window still really
        // closes after the callback.
        return QWindow::event(event);
    }

private:
    std::function<void()> m_onClose;
};

class TestStartupSteps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandLineBook_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // The path put in the store before each row runs; rows whose argument is absent or names
        // nothing on disk expect it unchanged.
        const QString stored = QStringLiteral("/stored/book.epub");
        // The token <dir> in the expected text is replaced in the test by the canonical path of
        // the temporary folder, which is only known once the folder exists.
        QTest::newRow("existing file, made absolute") << QStringList{"vellora", "book.txt"} << QStringLiteral("<dir>/book.txt");
        QTest::newRow("existing folder") << QStringList{"vellora", "comics"} << QStringLiteral("<dir>/comics");
        // Only the first argument after the program name is looked at: it names a missing file
        // here, so the existing book.txt after it does not count and the stored path stays.
        QTest::newRow("second argument ignored") << QStringList{"vellora", "missing.txt", "book.txt"} << stored;
        QTest::newRow("missing file") << QStringList{"vellora", "missing.txt"} << stored;
        QTest::newRow("no argument") << QStringList{"vellora"} << stored;
    }
    void commandLineBook()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile book(dir.filePath(QStringLiteral("book.txt")));
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("comics")));
        const QString previous = QDir::currentPath();
        // Makes the temporary folder current so that relative arguments such as book.txt resolve
        // against it.
        QVERIFY(QDir::setCurrent(dir.path()));

        SettingsFile settings(dir.filePath(QStringLiteral("store.ini")));
        AppState state(settings);
        UiState uiState(state);
        uiState.setLastFilePath(QStringLiteral("/stored/book.epub"));
        StartupSteps::rememberCommandLineBook(arguments, uiState);
        // The working directory is restored before QCOMPARE, since a failing comparison returns
        // from the function at once and would leave the process in the deleted folder.
        QDir::setCurrent(previous);
        // The expectation uses the canonical form of the folder, so the remembered path must be
        // absolute and canonical, with symbolic links in the temporary path resolved.
        QCOMPARE(uiState.lastFilePath(), QString(expected).replace(QStringLiteral("<dir>"), QDir(dir.path()).canonicalPath()));
    }

    // Arguments are decoded as file names are; a name whose bytes cannot be decoded is reported.
    void argumentsAreDecodedAsFileNames_data()
    {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<QString>("decoded");
        QTest::addColumn<bool>("reported");
        QTest::newRow("ASCII") << QByteArray("/books/a.epub") << QStringLiteral("/books/a.epub") << false;
        // The UTF-8 bytes of é decode to U+00E9; in the next row the lone 0xE9 byte is not valid
        // UTF-8 and comes out as U+FFFD, with a warning.
        QTest::newRow("UTF-8") << QByteArray("/books/caf\xc3\xa9.epub") << QStringLiteral("/books/caf\u00e9.epub") << false;
        QTest::newRow("Latin-1 bytes") << QByteArray("/books/caf\xe9.epub") << QStringLiteral("/books/caf\ufffd.epub") << true;
    }
    void argumentsAreDecodedAsFileNames()
    {
        QFETCH(QByteArray, book);
        QFETCH(QString, decoded);
        QFETCH(bool, reported);
        // The third argument, with an undecodable byte, is still decoded (the list has 3 entries),
        // but only the book argument's warning is declared as expected.
        const char* argv[] = {"vellora", book.constData(), "/books/ignored\xff"};
        if (reported)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("The book named on the command line cannot be opened: its name is not valid in the file name encoding: ") + decoded));
        const QStringList arguments = StartupSteps::decodedArguments(3, argv);
        QCOMPARE(arguments.size(), 3);
        QCOMPARE(arguments.at(1), decoded);
    }

    // Two screens side by side, the second lower and with a panel; sizes and places from the store.
    void windowFitsTheScreens_data()
    {
        QTest::addColumn<QRect>("stored"); // x, y, width, height
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("fits, kept") << QRect(100, 50, 1024, 768) << QRect(100, 50, 1024, 768);
        // -1 for x and y means no stored position, and it is kept as is.
        QTest::newRow("no position saved") << QRect(-1, -1, 800, 600) << QRect(-1, -1, 800, 600);
        // A size larger than every screen shrinks to 1920 by 1080, the first screen's size, and
        // the unset position stays unset.
        QTest::newRow("huge size") << QRect(-1, -1, 200000, 200000) << QRect(-1, -1, 1920, 1080);
        // Width 0 and height -7 are not usable, so the rectangle takes 1024 by 768 instead.
        QTest::newRow("no size") << QRect(-1, -1, 0, -7) << QRect(-1, -1, 1024, 768);
        // A position on no screen is dropped to -1, -1 while the size is kept.
        QTest::newRow("off every screen") << QRect(500000, 500000, 800, 600) << QRect(-1, -1, 800, 600);
        // A top edge at -300 lies above both screens, whose tops are at 0 and 100, so the position
        // is dropped even though x = 100 is within the first screen.
        QTest::newRow("above the screens") << QRect(100, -300, 800, 600) << QRect(-1, -1, 800, 600);
        // The window moves left until its right edge meets the first screen's: 1920 - 800 = 1120,
        // while y stays 100.
        QTest::newRow("hanging off the right edge") << QRect(1800, 100, 800, 600) << QRect(1120, 100, 800, 600);
        // The window starts on the second screen (x 2000 ≥ 1920), but its bottom 900 + 600 = 1500
        // passes that screen's bottom 100 + 960 = 1060, so y becomes 1060 - 600 = 460.
        QTest::newRow("on the second screen, too low") << QRect(2000, 900, 800, 600) << QRect(2000, 460, 800, 600);
        // 1900 by 1000 is larger than the second screen's 1280 by 960; the size is kept and the
        // window goes to that screen's top-left corner, 1920, 100.
        QTest::newRow("larger than its screen") << QRect(2000, 200, 1900, 1000) << QRect(1920, 100, 1900, 1000);
    }
    void windowFitsTheScreens()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, fitted);
        QTemporaryDir dir;
        SettingsFile settings(dir.filePath(QStringLiteral("store.ini")));
        AppState state(settings);
        UiState uiState(state);
        uiState.setWindowX(stored.x());
        uiState.setWindowY(stored.y());
        uiState.setWindowWidth(stored.width());
        uiState.setWindowHeight(stored.height());
        // Each row whose rectangle changes expects one warning containing this text; rows that
        // keep theirs expect none.
        if (stored != fitted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not fit the screens")));
        StartupSteps::fitWindowToScreens(uiState, {QRect(0, 0, 1920, 1080), QRect(1920, 100, 1280, 960)});
        QCOMPARE(QRect(uiState.windowX(), uiState.windowY(), uiState.windowWidth(), uiState.windowHeight()), fitted);

        StartupSteps::fitWindowToScreens(uiState, {});
        QCOMPARE(uiState.windowWidth(), fitted.width()); // without screens nothing changes
    }

    void renderingApiNames_data()
    {
        QTest::addColumn<int>("api");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("unknown") << 0 << QByteArray("Unknown");
        QTest::newRow("software") << 1 << QByteArray("Software");
        // 2 is OpenVG in QSGRendererInterface::GraphicsApi, and it is named Unknown, as is any
        // value outside the enum such as 42.
        QTest::newRow("openvg") << 2 << QByteArray("Unknown");
        QTest::newRow("opengl") << 3 << QByteArray("OpenGL");
        QTest::newRow("direct3d 11") << 4 << QByteArray("Direct3D 11");
        QTest::newRow("vulkan") << 5 << QByteArray("Vulkan");
        QTest::newRow("metal") << 6 << QByteArray("Metal");
        QTest::newRow("null") << 7 << QByteArray("Null");
        QTest::newRow("direct3d 12") << 8 << QByteArray("Direct3D 12");
        QTest::newRow("unlisted") << 42 << QByteArray("Unknown");
    }
    void renderingApiNames()
    {
        QFETCH(int, api);
        QFETCH(QByteArray, name);
        // The returned pointer is wrapped in QByteArray so that QCOMPARE compares text rather than
        // pointer values.
        QCOMPARE(QByteArray(StartupSteps::renderingApiName(QSGRendererInterface::GraphicsApi(api))), name);
    }

#ifdef Q_OS_UNIX
    void terminationSignalEndsTheEventLoop()
    {
        // The object lives until exec has returned, because the SIGTERM raised below is expected
        // to end the loop through it.
        const QuitOnTerminationSignals quitOnSignals;
        QSignalSpy aboutToQuit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
        // The signal is raised from the first turn of the event loop, after exec has started, so
        // it is the running loop that must be ended.
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); }); // a safety net only
        // Exit code 0 shows that the signal ended the loop; the safety timer would give 1.
        QCOMPARE(QCoreApplication::exec(), 0);
        // aboutToQuit fired exactly once, so the ordinary quit path ran.
        QCOMPARE(aboutToQuit.count(), 1);
    }

    // A shown window is closed before the save on quitting runs, as the window manager closes it.
    void terminationSignalClosesTheWindowsFirst()
    {
        const QuitOnTerminationSignals quitOnSignals;
        QStringList order;
        ClosingWindow window([&] { order.append(QStringLiteral("closing")); });
        window.show();
        // The window must be exposed before the signal arrives, or there would be no shown window
        // to close.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The lambda appends to a local list, so it is disconnected right after exec, before that
        // list goes out of scope.
        const auto saved = connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                                   [&] { order.append(QStringLiteral("about to quit")); });
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); }); // a safety net only
        QCOMPARE(QCoreApplication::exec(), 0);
        disconnect(saved);
        // The window's close handler ran before aboutToQuit.
        QCOMPARE(order, (QStringList{QStringLiteral("closing"), QStringLiteral("about to quit")}));
    }
#endif
};

QTEST_MAIN(TestStartupSteps)
#include "tst_startupsteps.moc"

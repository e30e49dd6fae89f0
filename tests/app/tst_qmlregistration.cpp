/*
 * Checks how the Vellora QML module exposes the back end. Inline QML sources are compiled in an
 * engine by createProbe, and C++ reads the objects they resolved through objectProperty. Five
 * singletons are served from static s_instance pointers that the test points at its own stack
 * objects and must clear afterwards. Those objects keep C++ ownership and outlive the engine,
 * while AppInfo and the KnuthPlassItem are created by the engine and die with it. Separate tests
 * check that QML can reach the members the UI uses, that AppInfo's properties are constant, and
 * what the bundled qmldir declares.
 */
#include "AppInfo.h"
#include "AppState.h"
#include "Book.h"
#include "BookPositionStore.h"
#include "formats/DefaultFormats.h"
#include "formats/FormatRegistry.h"
#include "HistoryModel.h"
#include "IFileDialogService.h"
#include "KnuthPlassItem.h"
#include "QmlSingletons.h"
#include "ReadingModel.h"
#include "ReadingPreferences.h"
#include "UiState.h"
#include "SettingsFile.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Links in the statically built Vellora module so that import Vellora resolves in the inline QML
// below.
Q_IMPORT_QML_PLUGIN(VelloraPlugin)

namespace {

// Book needs a dialog service; this one ignores every open request, so no dialog can appear during
// a test.
class NoDialogs : public IFileDialogService {
public:
    void open(const QStringList&) override {}
};

// Binds each singleton to a QtObject property so C++ can read back what QML resolved, and creates
// one KnuthPlassItem whose textColor must later read back as QColor(1, 2, 3).
const QByteArray kProbe = R"(
import QtQuick
import Vellora
QtObject {
    property QtObject book: Book
    property QtObject history: HistoryModel
    property QtObject reading: ReadingModel
    property QtObject preferences: ReadingPreferences
    property QtObject ui: UiState
    property QtObject info: AppInfo
    property string version: AppInfo.version
    property bool debugBuild: AppInfo.isDebugBuild
    property Item painter: KnuthPlassItem { textColor: "#010203" }
}
)";

// What the window shell, the history page and the settings popup use of the back end; "missing"
// lists each member QML cannot reach.
const QByteArray kMembers = R"(
import QtQuick
import Vellora
QtObject {
    function absent(object, names, kind) {
        var missing = []
        for (var i = 0; i < names.length; ++i) {
            var member = object[names[i]]
            if (kind === "function" ? typeof member !== "function" : member === undefined)
                missing.push(names[i])
        }
        return missing
    }
    property var missing: [].concat(
        absent(Book, ["hasBook", "loading", "errorMessage", "title", "author", "filePath", "coverImageUrl"], "value"),
        absent(Book, ["openFromPath", "browseAndOpen", "close", "clearError",
                      "loadingChanged", "bookChanged", "errorMessageChanged"], "function"),
        absent(ReadingModel, ["isTextMode", "mangaRTL", "pageShift", "useBookColours", "currentPage",
                              "totalPages", "totalPagePairs", "measuring", "progress"], "value"),
        absent(ReadingModel, ["setMangaRTL", "setPageShift", "setUseBookColours", "restoreReady",
                              "updateLayoutMetrics", "setScrollPosition", "setScrollInfo", "pagePair"], "function"),
        absent(HistoryModel, ["count"], "value"),
        absent(HistoryModel, ["removeBook", "addOrUpdateBook", "clear", "countChanged"], "function"),
        absent(ReadingPreferences, ["fontSize", "lineSpacing", "horizontalMargin", "verticalMargin"], "value"),
        absent(UiState, ["themeName", "lastPage", "sidebarOpen", "barsVisible", "lastFilePath",
                         "customThemeColors", "windowWidth", "windowHeight", "windowX", "windowY"], "value"),
        absent(UiState, ["themeNameChanged", "customThemeColorsChanged"], "function"),
        absent(AppInfo, ["version", "isDebugBuild"], "value"))
}
)";

// Compiles the given QML from memory in engine and returns the root object. On failure it returns
// null after logging the component errors, so a failing QVERIFY shows why. Callers declare the
// result after the engine, so it is destroyed first.
std::unique_ptr<QObject> createProbe(QQmlEngine& engine, const QByteArray& source = kProbe)
{
    QQmlComponent component(&engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/probe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    if (!probe)
        qWarning() << component.errors();
    return probe;
}

// Reads a QObject-valued property of the probe; a property that holds no object yields nullptr.
QObject* objectProperty(QObject* probe, const char* name)
{
    return probe->property(name).value<QObject*>();
}

} // namespace

class TestQmlRegistration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With no s_instance assigned, each back-end singleton resolves to null in QML, while AppInfo
    // still exists.
    void singletonsAreNullBeforeStartUp()
    {
        QQmlEngine engine;
        const std::unique_ptr<QObject> probe = createProbe(engine);
        QVERIFY(probe);
        // The property name doubles as the failure message, so a failing step shows which
        // singleton was non-null.
        for (const char* name : {"book", "history", "reading", "preferences", "ui"})
            QVERIFY2(!objectProperty(probe.get(), name), name);
        QVERIFY(objectProperty(probe.get(), "info")); // made by the engine
    }

    // The back-end objects live on the stack, outside any engine, and are built in dependency
    // order. The settings file feeds AppState, which feeds preferences, UI state and positions.
    // The registry feeds history and Book, and positions feed ReadingModel.
    void singletonsAreTheBackEndObjectsAndOutliveTheEngine()
    {
        QTemporaryDir dir;
        SettingsFile settings(dir.filePath(QStringLiteral("store.ini")));
        AppState state(settings);
        ReadingPreferences preferences(state);
        UiState uiState(state);
        BookPositionStore positions(state);
        FormatRegistry registry(DefaultFormats::table());
        HistoryModel history(registry);
        NoDialogs dialogs;
        Book book(dialogs, registry);
        ReadingModel readingModel(positions);
        // The static pointers must be set before the engine creates the probe, because QML
        // resolves the singletons through them.
        BookQmlSingleton::s_instance = &book;
        HistoryModelQmlSingleton::s_instance = &history;
        ReadingModelQmlSingleton::s_instance = &readingModel;
        ReadingPreferencesQmlSingleton::s_instance = &preferences;
        UiStateQmlSingleton::s_instance = &uiState;

        // A QPointer turns null when its object is destroyed, which lets the test see that the
        // engine deleted what it created.
        QPointer<QObject> info;
        QPointer<QObject> painter;
        {
            QQmlEngine engine;
            const std::unique_ptr<QObject> probe = createProbe(engine);
            QVERIFY(probe);
            QCOMPARE(objectProperty(probe.get(), "book"), &book);
            QCOMPARE(objectProperty(probe.get(), "history"), &history);
            QCOMPARE(objectProperty(probe.get(), "reading"), &readingModel);
            QCOMPARE(objectProperty(probe.get(), "preferences"), &preferences);
            QCOMPARE(objectProperty(probe.get(), "ui"), &uiState);
            // C++ ownership keeps the engine from deleting this stack object on garbage collection
            // or teardown.
            QCOMPARE(QQmlEngine::objectOwnership(&book), QQmlEngine::CppOwnership);
            info = objectProperty(probe.get(), "info");
            QVERIFY(info);
            auto* item = qobject_cast<KnuthPlassItem*>(objectProperty(probe.get(), "painter"));
            QVERIFY(item);
            QCOMPARE(item->textColor(), QColor(1, 2, 3));
            painter = item;

            const std::unique_ptr<QObject> members = createProbe(engine, kMembers);
            QVERIFY(members);
            // An empty list means QML reached every property, method and signal named in kMembers;
            // otherwise the comparison prints the missing names.
            QCOMPARE(members->property("missing").toStringList(), QStringList());
            // Forces a collection while the engine is alive, so any back-end object the engine
            // wrongly treated as its own would be deleted before the checks below.
            engine.collectGarbage();
        }
        QVERIFY(!info); // the engine's own
        QVERIFY(!painter);
        // The back-end objects are still whole (their parent-less QObjects would crash here otherwise).
        QCOMPARE(book.objectName(), QString());
        QCOMPARE(history.rowCount(), 0);
        QCOMPARE(uiState.themeName(), QStringLiteral("dark"));

        // Clears the static pointers before the stack objects go out of scope, so no later engine
        // in this process resolves a singleton to a destroyed object.
        BookQmlSingleton::s_instance = nullptr;
        HistoryModelQmlSingleton::s_instance = nullptr;
        ReadingModelQmlSingleton::s_instance = nullptr;
        ReadingPreferencesQmlSingleton::s_instance = nullptr;
        UiStateQmlSingleton::s_instance = nullptr;
    }

    // The version must equal the VELLORA_VERSION macro this test is built with, and isDebugBuild
    // is expected to be false.
    void appInfoValues()
    {
        QQmlEngine engine;
        const std::unique_ptr<QObject> probe = createProbe(engine);
        QVERIFY(probe);
        QCOMPARE(probe->property("version").toString(), QStringLiteral(VELLORA_VERSION));
        QCOMPARE(probe->property("debugBuild").toBool(), false);
        const QMetaObject& meta = AppInfo::staticMetaObject;
        for (const char* name : {"version", "isDebugBuild"}) {
            // Both properties must be constant and have no notify signal, so QML reads them once
            // and never re-evaluates bindings on them.
            const QMetaProperty property = meta.property(meta.indexOfProperty(name));
            QVERIFY(property.isConstant());
            QVERIFY(!property.hasNotifySignal());
        }
    }

    // Reads the qmldir bundled at :/Vellora/ and requires each expected directive as a whole line.
    void moduleDescription()
    {
        QFile qmldir(QStringLiteral(":/Vellora/qmldir"));
        QVERIFY(qmldir.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = qmldir.readAll().split('\n');
        for (const QByteArray line : {QByteArray("module Vellora"), QByteArray("typeinfo vellora-qt.qmltypes"),
                                      QByteArray("prefer :/Vellora/"), QByteArray("Main 1.0 Main.qml"),
                                      QByteArray("depends QtQuick")})
            QVERIFY2(lines.contains(line), line.constData());
        // The module directive must come first, not just appear somewhere.
        QCOMPARE(lines.first(), QByteArray("module Vellora"));
    }
};

// Unlike the preferences test, which needs no GUI, this one creates a GUI application object,
// which the Quick item made by the probe requires.
QTEST_MAIN(TestQmlRegistration)
#include "tst_qmlregistration.moc"

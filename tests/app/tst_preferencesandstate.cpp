/*
 * Tests how ReadingPreferences and UiState load, change and save their values through an AppState
 * built on a SettingsFile at a fresh path. Each test creates that store first and then builds the
 * object under test from it, because the object reads its section when it is constructed. A load
 * clamps stored preference values. The setters store what they are given and signal only on a real
 * change. save() writes whole sections that a later AppState over the same path reads back.
 */
#include "AppState.h"
#include "ReadingPreferences.h"
#include "TestStores.h"
#include "UiState.h"
#include "SettingsFile.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using TestStores::freshPath;

class TestPreferencesAndState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row stores raw strings in the "reading" section and gives the values ReadingPreferences
    // must report after loading them. Together the rows pin font size to 8..72, line spacing to
    // 0.1..3.0 and both margins to 0..128, with 16, 1.0, 32 and 8 for keys left out.
    void preferenceLimitsAtLoad_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<double>("lineSpacing");
        QTest::addColumn<int>("horizontalMargin");
        QTest::addColumn<int>("verticalMargin");
        QTest::newRow("nothing stored") << QVariantMap{} << 16 << 1.0 << 32 << 8;
        QTest::newRow("too small") << QVariantMap{{"fontSize", "4"}, {"lineSpacing", "0"}, {"horizontalMargin", "-5"}, {"verticalMargin", "-1"}}
                                   << 8 << 0.1 << 0 << 0;
        QTest::newRow("too large") << QVariantMap{{"fontSize", "100"}, {"lineSpacing", "1.5"}} << 72 << 1.5 << 32 << 8;
        // Text that does not parse takes the lower bound, not the default: "big" gives 8 rather
        // than 16, and "nan" gives 0.1.
        QTest::newRow("not numbers") << QVariantMap{{"fontSize", "big"}, {"lineSpacing", "nan"}} << 8 << 0.1 << 32 << 8;
        QTest::newRow("negative and infinite spacing") << QVariantMap{{"lineSpacing", "-1"}} << 16 << 0.1 << 32 << 8;
        QTest::newRow("infinite spacing") << QVariantMap{{"lineSpacing", "inf"}} << 16 << 0.1 << 32 << 8;
        QTest::newRow("past every bound") << QVariantMap{{"fontSize", "2147483647"}, {"lineSpacing", "1e308"},
                                                         {"horizontalMargin", "99999"}, {"verticalMargin", "4000000"}}
                                          << 72 << 3.0 << 128 << 128;
        QTest::newRow("at the bounds") << QVariantMap{{"fontSize", "8"}, {"lineSpacing", "3"}, {"horizontalMargin", "128"},
                                                      {"verticalMargin", "0"}}
                                       << 8 << 3.0 << 128 << 0;
        QTest::newRow("below every bound") << QVariantMap{{"fontSize", "-2147483648"}, {"lineSpacing", "-1e308"},
                                                          {"horizontalMargin", "-99999"}, {"verticalMargin", "-1"}}
                                           << 8 << 0.1 << 0 << 0;
        // Integer text beyond int range still clamps on its own side: 99999999999 gives 72 and
        // -99999999999 gives 0, while the absent spacing stays 1.0.
        QTest::newRow("numbers past int") << QVariantMap{{"fontSize", "99999999999"}, {"verticalMargin", "-99999999999"}}
                                          << 72 << 1.0 << 32 << 0;
        // Only whole-number text counts: "1e9" is treated as unparseable and drops to 8 instead of
        // clamping to 72, and "12px" drops to 0.
        QTest::newRow("no integers") << QVariantMap{{"fontSize", "1e9"}, {"horizontalMargin", "12px"}} << 8 << 1.0 << 0 << 8;
    }
    // The section is written through AppState before ReadingPreferences is built, since the object
    // reads its values at construction.
    void preferenceLimitsAtLoad()
    {
        QFETCH(QVariantMap, stored);
        SettingsFile settings(freshPath());
        AppState state(settings);
        state.saveSection("reading", stored);
        ReadingPreferences preferences(state);
        QTEST(preferences.fontSize(), "fontSize");
        QTEST(preferences.lineSpacing(), "lineSpacing");
        QTEST(preferences.horizontalMargin(), "horizontalMargin");
        QTEST(preferences.verticalMargin(), "verticalMargin");
    }

    // Setters emit only on a real change and store values unclamped.
    void preferenceSetters()
    {
        SettingsFile settings(freshPath());
        AppState state(settings);
        ReadingPreferences preferences(state);
        QSignalSpy fontSpy(&preferences, &ReadingPreferences::fontSizeChanged);
        QSignalSpy spacingSpy(&preferences, &ReadingPreferences::lineSpacingChanged);
        preferences.setFontSize(16);
        // 16 is already the default, so no fontSizeChanged is emitted.
        QCOMPARE(fontSpy.count(), 0);
        preferences.setFontSize(100); // stored as given; the limit applies at the next load
        QCOMPARE(fontSpy.count(), 1);
        QCOMPARE(preferences.fontSize(), 100);
        preferences.setLineSpacing(1.0 + 1e-13);
        // A difference of 1e-13 counts as equal, so spacing is not compared exactly; 1.01 does
        // count as a change.
        QCOMPARE(spacingSpy.count(), 0);
        preferences.setLineSpacing(1.01);
        QCOMPARE(spacingSpy.count(), 1);
        // save writes the unclamped 100, and a fresh ReadingPreferences over the same state then
        // reports 72.
        preferences.save();
        QCOMPARE(state.loadSection("reading").value("fontSize").toInt(), 100);
        QCOMPARE(ReadingPreferences(state).fontSize(), 72);
    }

    // With an empty store every UiState getter reports its built-in default; window X and Y of -1
    // mark a position that was never saved.
    void uiStateDefaults()
    {
        SettingsFile settings(freshPath());
        AppState state(settings);
        UiState ui(state);
        QCOMPARE(ui.themeName(), QStringLiteral("dark"));
        QCOMPARE(ui.lastPage(), QStringLiteral("starter"));
        QCOMPARE(ui.sidebarOpen(), false);
        QCOMPARE(ui.barsVisible(), true);
        QVERIFY(ui.lastFilePath().isEmpty());
        QVERIFY(ui.customThemeColors().isEmpty());
        QCOMPARE(QList<int>({ui.windowWidth(), ui.windowHeight(), ui.windowX(), ui.windowY()}), QList<int>({1024, 768, -1, -1}));
    }

    // Change signals follow the value, not the call.
    void uiStateSetters()
    {
        SettingsFile settings(freshPath());
        AppState state(settings);
        UiState ui(state);
        QSignalSpy colours(&ui, &UiState::customThemeColorsChanged);
        QSignalSpy theme(&ui, &UiState::themeNameChanged);
        ui.setThemeName("dark");
        QCOMPARE(theme.count(), 0);
        ui.setThemeName("light");
        QCOMPARE(theme.count(), 1);
        const QVariantMap map{{"surface", "#112233"}, {"divider", "#1fffffff"}};
        ui.setCustomThemeColors(map);
        QCOMPARE(colours.count(), 1);
        // A separately built map with the same entries compares equal, so no second
        // customThemeColorsChanged fires; changing one digit of surface does.
        ui.setCustomThemeColors(QVariantMap{{"surface", "#112233"}, {"divider", "#1fffffff"}});
        QCOMPARE(colours.count(), 1);
        ui.setCustomThemeColors(QVariantMap{{"surface", "#112234"}, {"divider", "#1fffffff"}});
        QCOMPARE(colours.count(), 2);
    }

    // What one run saves, the next run loads; saving replaces each group whole.
    void uiStateSaveAndReload()
    {
        // The same path is reused so the second half reads what the first half wrote; the inner
        // braces end the first SettingsFile before the file is reopened.
        const QString path = freshPath();
        {
            SettingsFile settings(path);
            AppState state(settings);
            // This stale key must not survive ui.save(), since the reloaded map holds only
            // surface.
            state.saveSection("customTheme", {{"stale", "#000000"}});
            UiState ui(state);
            ui.setLastPage("history");
            ui.setSidebarOpen(true);
            ui.setBarsVisible(false);
            ui.setLastFilePath("/books/a b.epub");
            ui.setCustomThemeColors({{"surface", "#112233"}});
            ui.setWindowWidth(800);
            ui.setWindowX(0);
            ui.save();
        }
        SettingsFile settings(path);
        AppState state(settings);
        UiState ui(state);
        QCOMPARE(ui.lastPage(), QStringLiteral("history"));
        QCOMPARE(ui.sidebarOpen(), true);
        QCOMPARE(ui.barsVisible(), false);
        QCOMPARE(ui.lastFilePath(), QStringLiteral("/books/a b.epub"));
        QCOMPARE(ui.customThemeColors(), (QVariantMap{{"surface", "#112233"}}));
        QCOMPARE(ui.windowWidth(), 800);
        QCOMPARE(ui.windowX(), 0);
        // windowY was never set, so it reloads as the default -1, while windowX keeps the explicit
        // 0.
        QCOMPARE(ui.windowY(), -1);
        // Saving an empty colour map leaves the customTheme section empty instead of keeping the
        // previous entry.
        ui.setCustomThemeColors({});
        ui.save();
        QVERIFY(state.loadSection("customTheme").isEmpty());
    }
};

// A QCoreApplication is enough here, since these classes are used only as plain QObjects.
QTEST_GUILESS_MAIN(TestPreferencesAndState)
#include "tst_preferencesandstate.moc"

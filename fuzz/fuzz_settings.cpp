// The settings store: the input is written as the INI file, then the store (AppState), the reading
// preferences, the interface state with its window fitted to two fixed screens, the reading
// positions and the history are loaded as a start loads them, and saved as quitting saves them.
// Every number must come back within what the window can show. The file is also read by QSettings:
// where Qt reads it without complaint, both must read the same keys and values, and the file the
// save writes must read again to Qt as it reads here.

#include "AppState.h"
#include "BookPositionStore.h"
#include "ChunkChecks.h"
#include "formats/FormatRegistry.h"
#include "FuzzApplication.h"
#include "FuzzLimits.h"
#include "FuzzScratchFile.h"
#include "HistoryModel.h"
#include "IniSyntax.h"
#include "ReadingPreferences.h"
#include "SettingsFile.h"
#include "StartupSteps.h"
#include "UiState.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cstdint>

namespace {

const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};

void checkLoaded(const ReadingPreferences& preferences, const UiState& uiState, const HistoryModel& history)
{
    using ChunkChecks::require;
    require(preferences.fontSize() >= 8 && preferences.fontSize() <= 72, "the font size is within bounds");
    require(preferences.lineSpacing() >= 0.1 && preferences.lineSpacing() <= 3.0, "the line spacing is within bounds");
    require(preferences.horizontalMargin() >= 0 && preferences.horizontalMargin() <= 128
                && preferences.verticalMargin() >= 0 && preferences.verticalMargin() <= 128,
            "the margins are within bounds");
    require(uiState.windowWidth() >= 1 && uiState.windowWidth() <= 1920 && uiState.windowHeight() >= 1
                && uiState.windowHeight() <= 1080,
            "the window fits the largest screen");
    const QRect window(uiState.windowX(), uiState.windowY(), uiState.windowWidth(), uiState.windowHeight());
    const bool unplaced = window.topLeft() == QPoint(-1, -1);
    require(unplaced || std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& s) { return s.contains(window.topLeft()); }),
            "a placed window starts on a screen");
    for (int row = 0; row < history.rowCount(); ++row) {
        const double progress = history.progress(row);
        require(progress >= 0 && progress <= 1, "history progress is within 0..1");
        require(!history.filePath(row).isEmpty(), "history rows have a path");
        require(row == 0 || !HistoryModel::openedBefore(history.lastOpened(row - 1), history.lastOpened(row)),
                "history is newest first, undated rows last");
    }
}

// The same keys with the same values (compared as the text they are written as, so that NaN
// equals NaN).
void requireSameContent(const SettingsFile& ours, QSettings& qt, const char* what)
{
    const QStringList keys = qt.allKeys();
    ChunkChecks::require(ours.allKeys() == keys, what);
    for (const QString& key : keys)
        ChunkChecks::require(IniSyntax::encodedValue(ours.value(key)) == IniSyntax::encodedValue(qt.value(key)), what);
}

// Qt's reader as the reference, where it has no complaint; its one known slip (a byte-order mark
// before a section header reads as a damaged line) is left out.
bool qtReadsWithoutComplaint(QSettings& qt, const QByteArray& bytes)
{
    qt.allKeys(); // parses every section
    return qt.status() == QSettings::NoError && !bytes.startsWith("\xef\xbb\xbf");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzApplication::startGui(); // the history's background reads use the global pool
    // Nearly every input is a damaged store, each worth a warning or two: a flood that only slows
    // the fuzzing. The checks abort on their own.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > FuzzLimits::MaxInputBytes)
        return 0;
    // A new name per input: QSettings (read beside the store) caches a parsed file by name, and
    // trusts it while the size and time stamp stay the same, which two quick inputs can share.
    static int counter = 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = FuzzScratchFile::write(QStringLiteral("store-%1.ini").arg(++counter), bytes);
    QString keptAside;
    {
        SettingsFile settings(path);
        {
            QSettings qt(path, QSettings::IniFormat);
            if (qtReadsWithoutComplaint(qt, bytes)) {
                ChunkChecks::require(settings.readOutcome() == SettingsFile::ReadOutcome::Read, "a file Qt reads is not damaged");
                requireSameContent(settings, qt, "the file reads as Qt reads it");
            }
        }
        AppState state(settings);
        keptAside = state.keptAsidePath();
        ReadingPreferences preferences(state);
        UiState uiState(state);
        StartupSteps::fitWindowToScreens(uiState, screens);
        BookPositionStore positions(state);
        // No formats: a stored path is never opened, whatever it names.
        FormatRegistry registry{QList<FormatSpec>()};
        HistoryModel history(registry);
        history.load(state);
        checkLoaded(preferences, uiState, history);

        state.saveShared([&] {
            history.save(state);
            preferences.save();
            uiState.save();
        });
        if (!state.isLeftAlone()) {
            // What was written reads to Qt as it reads here (from a copy: Qt keeps what it read of a
            // file by name).
            const QString copy = path + QStringLiteral(".written");
            QFile::copy(path, copy);
            QSettings written(copy, QSettings::IniFormat);
            const SettingsFile reread(copy);
            ChunkChecks::require(qtReadsWithoutComplaint(written, QByteArray()), "the written file reads to Qt");
            requireSameContent(reread, written, "the written file reads to Qt as it reads here");
            QFile::remove(copy);
        }
    }
    for (const QString& suffix : {QString(), QStringLiteral(".lock"), QStringLiteral(".save-lock")})
        QFile::remove(path + suffix);
    if (!keptAside.isEmpty())
        QFile::remove(keptAside);
    return 0;
}

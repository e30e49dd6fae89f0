/*
 * Checks how BookPositionStore names a book's settings group from its byte key and turns that
 * group into a BookPosition. It covers values stored as text, garbage, out-of-range values and
 * hand-written values, a round trip through a real INI file, setting the colour flag alone, and an
 * empty key. Each case builds a fresh SettingsFile and AppState and puts the group in place with
 * AppState::saveSection. It then reads or writes through a BookPositionStore built on that state.
 */
#include "AppState.h"
#include "BookPositionStore.h"
#include "SettingsFile.h"
#include "TestStores.h"

#include <QSettings>
#include <QTest>

using TestStores::freshPath;

// BookPosition must be a registered metatype to serve as a QTest data column in load_data.
Q_DECLARE_METATYPE(BookPosition)

namespace {

const QByteArray kKey = QByteArray::fromHex("00abff");
// The group name that sectionKey derives from kKey, as the sectionKey case checks, so cases can
// seed or inspect the group directly.
const QString kGroup = QStringLiteral("saved-progress/00abff");

// Compares field by field, so a failure names the one field that differs instead of a whole
// struct.
void comparePositions(const BookPosition& actual, const BookPosition& expected)
{
    QCOMPARE(actual.chunkIndex, expected.chunkIndex);
    QCOMPARE(actual.intraOffset, expected.intraOffset);
    QCOMPARE(actual.progress, expected.progress);
    QCOMPARE(actual.pageShift, expected.pageShift);
    QCOMPARE(actual.mangaRTL, expected.mangaRTL);
    QCOMPARE(actual.useBookColours, expected.useBookColours);
}

} // namespace

class TestBookPositionStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionKey()
    {
        QCOMPARE(BookPositionStore::sectionKey(kKey), QStringLiteral("saved-progress/00abff"));
        // The group name is the prefix plus two hex digits per byte: 15 characters of
        // "saved-progress/" plus 32 digits for 16 bytes gives 47.
        QCOMPARE(BookPositionStore::sectionKey(QByteArray(16, '\x01')).size(), 47);
    }

    // Groups as the file holds them (every value text), including damaged and hand-edited ones.
    void load_data()
    {
        QTest::addColumn<QVariantMap>("group");
        QTest::addColumn<BookPosition>("expected");
        QTest::newRow("never saved") << QVariantMap{} << BookPosition{};
        // Only chunkIndex is stored, so every other field keeps its default: pageShift and
        // mangaRTL true, useBookColours false.
        QTest::newRow("only chunkIndex") << QVariantMap{{"chunkIndex", "12"}} << BookPosition{12, 0.0, 0.0, true, true, false};
        QTest::newRow("all as text") << QVariantMap{{"chunkIndex", "7"}, {"intraOffset", "35.5"}, {"progress", "0.42"},
                                                    {"pageShift", "false"}, {"mangaRTL", "false"}, {"useBookColours", "true"}}
                                     << BookPosition{7, 35.5, 0.42, false, false, true};
        // Each field that cannot be parsed falls back to its own default, so the result equals a
        // default BookPosition.
        QTest::newRow("garbage values") << QVariantMap{{"chunkIndex", "seven"}, {"intraOffset", "x"}, {"progress", "?"},
                                                       {"pageShift", "maybe"}, {"mangaRTL", ""}, {"useBookColours", "yes please"}}
                                        << BookPosition{};
        // A negative chunk index, an infinite offset and a progress above 1 are each rejected and
        // replaced by the default.
        QTest::newRow("out of range") << QVariantMap{{"chunkIndex", "-4"}, {"intraOffset", "inf"}, {"progress", "1.5"}}
                                      << BookPosition{};
        QTest::newRow("not a number") << QVariantMap{{"intraOffset", "nan"}, {"progress", "nan"}} << BookPosition{};
        // Flags are accepted as 0/1 and as words in any case with surrounding spaces.
        QTest::newRow("hand-written flags") << QVariantMap{{"pageShift", "0"}, {"mangaRTL", " FALSE "}, {"useBookColours", "1"}}
                                            << BookPosition{0, 0.0, 0.0, false, false, true};
    }
    void load()
    {
        QFETCH(QVariantMap, group);
        QFETCH(BookPosition, expected);
        SettingsFile settings(freshPath());
        AppState state(settings);
        // saveSection stores the map as given, so the store sees text values, as it would after
        // reading them back from the INI file.
        state.saveSection(kGroup, group);
        BookPositionStore store(state);
        comparePositions(store.load(kKey), expected);
    }

    // Through a real INI file, where bools and doubles come back as text.
    void roundTripThroughTheFile()
    {
        const QString path = freshPath();
        const BookPosition saved{7, 35.5, 0.42, false, false, true};
        {
            SettingsFile settings(path);
            AppState state(settings);
            BookPositionStore(state).save(kKey, saved);
        }
        SettingsFile settings(path);
        AppState state(settings);
        BookPositionStore store(state);
        comparePositions(store.load(kKey), saved);
        // A save writes all six fields, even those equal to their defaults.
        QCOMPARE(state.loadSection(kGroup).size(), 6);
    }

    void setUseBookColoursCreatesTheGroup()
    {
        SettingsFile settings(freshPath());
        AppState state(settings);
        BookPositionStore store(state);
        // With no group yet, the flag creates one and the other fields read as defaults.
        store.setUseBookColours(kKey, true);
        comparePositions(store.load(kKey), BookPosition{0, 0.0, 0.0, true, true, true});
        store.save(kKey, BookPosition{3, 1.0, 0.5, false, true, true});
        // On an existing group, only the flag changes and the saved position stays.
        store.setUseBookColours(kKey, false);
        comparePositions(store.load(kKey), BookPosition{3, 1.0, 0.5, false, true, false});
    }

    void emptyKeyNeverTouchesTheStore()
    {
        SettingsFile settings(freshPath());
        AppState state(settings);
        // A group named by the bare prefix, which an empty key would map to, is seeded so that any
        // read or write through it would show.
        state.saveSection("saved-progress", {{"chunkIndex", 9}});
        BookPositionStore store(state);
        comparePositions(store.load(QByteArray()), BookPosition{});
        const QStringList before = settings.allKeys();
        store.save(QByteArray(), BookPosition{5, 1.0, 0.5, false, false, true});
        store.setUseBookColours(QByteArray(), true);
        // Neither save nor setUseBookColours with an empty key adds or changes a key.
        QCOMPARE(settings.allKeys(), before);
        QCOMPARE(settings.value("saved-progress/chunkIndex").toInt(), 9);
    }
};

QTEST_GUILESS_MAIN(TestBookPositionStore)
#include "tst_bookpositionstore.moc"

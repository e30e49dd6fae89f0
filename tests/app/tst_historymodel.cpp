/*
 * Checks HistoryModel, the list of opened books with progress and last-opened time. Rows are
 * loaded from the "history" array of an AppState, with duplicates, empty paths and bad values
 * cleaned up, and sorted newest first. Undated rows come after dated ones. Saves merge with what
 * the store holds and write only changed elements, so two instances sharing a file keep each
 * other's books, while removals stay removed. Other cases cover the change signals, roles,
 * setData, format labels, and background metadata reads on the global thread pool, which can be
 * cancelled. init builds a fresh temporary folder, SettingsFile, AppState, registry, model and
 * model tester for every case.
 */
#include "AppState.h"
#include "FakeReader.h"
#include "formats/DefaultFormats.h"
#include "formats/FormatRegistry.h"
#include "HistoryModel.h"
#include "LocalHttpServer.h"
#include "SettingsFile.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "TestImages.h"
#include "TestZip.h"

#include <memory>

namespace {

// Every change signal of the model, to check that "nothing happens" really means nothing.
struct ModelSignals {
    // Spies connect at construction, so only signals emitted afterwards are counted.
    explicit ModelSignals(HistoryModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , moved(&model, &QAbstractItemModel::rowsMoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
        , reset(&model, &QAbstractItemModel::modelReset)
        , count(&model, &HistoryModel::countChanged)
    {
    }
    // The sum of all six spies; zero means the model emitted no change at all.
    int total() const
    {
        return int(inserted.count() + removed.count() + moved.count() + changed.count() + reset.count() + count.count());
    }
    QSignalSpy inserted, removed, moved, changed, reset, count;
};

// A fixed UTC day, so the hour alone orders rows and nothing depends on the clock.
QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute), Qt::UTC);
}

} // namespace

class TestHistoryModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The old state is dropped while the previous SettingsFile still exists; the rest is then
    // built in dependency order: folder, file, state, registry, model, tester.
    void init()
    {
        state.reset(); // before the file it writes to
        dir = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<SettingsFile>(dir->filePath(QStringLiteral("store.ini")));
        state = std::make_unique<AppState>(*settings);
        registry = std::make_unique<FormatRegistry>(DefaultFormats::table());
        model = std::make_unique<HistoryModel>(*registry);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The tester watches the model, so it goes first.
        tester.reset();
        model.reset();
    }

    void loadKeepsTheFirstOfAPathAndSortsNewestFirst()
    {
        // Duplicates, an empty path, a progress above 1, a negative progress, a NaN progress and
        // an unreadable date, all in one stored array.
        state->saveArray(QStringLiteral("history"), {
            {{"filePath", "/a.txt"}, {"progress", 0.5}, {"lastOpened", at(10).toString(Qt::ISODate)}},
            {{"filePath", "/b.txt"}, {"progress", 1.7}, {"lastOpened", at(12).toString(Qt::ISODate)}},
            {{"filePath", "/a.txt"}, {"progress", 0.9}, {"lastOpened", at(11).toString(Qt::ISODate)}},
            {{"filePath", ""}, {"lastOpened", at(13).toString(Qt::ISODate)}},
            {{"filePath", "/c.txt"}, {"lastOpened", "not a date"}},
            {{"filePath", "/c.txt"}, {"progress", -0.2}, {"lastOpened", "2024-04-30"}},
            {{"filePath", "/d.txt"}, {"progress", 0.1}, {"lastOpened", at(10).toString(Qt::ISODate)}},
            {{"filePath", "/e.txt"}, {"progress", "nan"}, {"lastOpened", at(9).toString(Qt::ISODate)}},
        });
        QSignalSpy count(model.get(), &HistoryModel::countChanged);
        // The whole load is one change to the row count, so countChanged fires once.
        model->load(*state);
        QCOMPARE(count.count(), 1);
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->filePath(0), QStringLiteral("/b.txt"));
        // A stored 1.7 is clamped to 1.0.
        QCOMPARE(model->progress(0), 1.0);
        QCOMPARE(model->filePath(1), QStringLiteral("/a.txt")); // equal times keep the stored order
        QCOMPARE(model->progress(1), 0.5);
        QCOMPARE(model->filePath(2), QStringLiteral("/d.txt"));
        QCOMPARE(model->filePath(3), QStringLiteral("/e.txt"));
        QCOMPARE(model->progress(3), 0.0); // not a finite number
        QCOMPARE(model->filePath(4), QStringLiteral("/c.txt")); // a bad date does not count as seen
        // A date without a time reads as the start of that day.
        QCOMPARE(model->lastOpened(4), QDate(2024, 4, 30).startOfDay());
        // The negative -0.2 becomes 0.0.
        QCOMPARE(model->progress(4), 0.0);
    }

    // An element whose last-opened date is missing or cannot be read stays, without a date, after
    // the dated rows (in stored order), and is saved again without one.
    void undatedBooksAreKept()
    {
        // Stored as undated, dated, badly dated; the load puts the dated one first.
        state->saveArray(QStringLiteral("history"), {
            {{"filePath", "/nodate.txt"}, {"progress", 0.5}},
            {{"filePath", "/dated.txt"}, {"progress", 0.25}, {"lastOpened", at(10).toString(Qt::ISODate)}},
            {{"filePath", "/baddate.txt"}, {"progress", 0.75}, {"lastOpened", "the day after"}},
        });
        model->load(*state);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->filePath(0), QStringLiteral("/dated.txt"));
        QCOMPARE(model->filePath(1), QStringLiteral("/nodate.txt"));
        QCOMPARE(model->filePath(2), QStringLiteral("/baddate.txt"));
        QVERIFY(!model->lastOpened(2).isValid());
        // An undated row shows an empty string, not an invalid date text.
        QCOMPARE(model->index(2).data(HistoryModel::LastOpenedRole).toString(), QString());
        model->addOrUpdateBook(QStringLiteral("/new.txt"), 0.1, at(12));
        // saveShared runs the callback against the shared store and reports the outcome.
        QCOMPARE(state->saveShared([&] { model->save(*state); }), AppState::SaveOutcome::Saved);
        // Reload order comes from sorting: the new book at 12, the dated one at 10, then the
        // undated ones in stored order.
        QCOMPARE(reloaded(), (QStringList{row("/new.txt", 0.1, at(12)), row("/dated.txt", 0.25, at(10)),
                                          row("/nodate.txt", 0.5, QDateTime()), row("/baddate.txt", 0.75, QDateTime())}));
        QSettings saved(settings->fileName(), QSettings::IniFormat);
        // Existing elements keep their index in the file, and the new book is appended after them,
        // so the third stored element is still /baddate.txt.
        QCOMPARE(saved.value(QStringLiteral("history/3/filePath")).toString(), QStringLiteral("/baddate.txt"));
        QVERIFY(!saved.contains(QStringLiteral("history/3/lastOpened")));
        // Opened again, it has a date and moves up.
        model->addOrUpdateBook(QStringLiteral("/nodate.txt"), 0.6);
        // Without a time, the current UTC time is recorded, so the book now has a date and sorts
        // first.
        QCOMPARE(model->filePath(0), QStringLiteral("/nodate.txt"));
    }

    // A long history where one book was opened again and one added: the save writes those two
    // elements and the size, and every other line of the store stays as it was.
    void saveWritesWhatChangedOnly()
    {
        QList<QVariantMap> stored;
        // 2000 elements, each a day older than the one before.
        for (int i = 0; i < 2000; ++i)
            stored.append({{"filePath", QStringLiteral("/b%1.txt").arg(i)}, {"progress", 0.5},
                           {"lastOpened", at(1, i % 60).addDays(-i).toString(Qt::ISODate)}});
        state->saveArray(QStringLiteral("history"), stored);
        QVERIFY(settings->sync().written);
        // Lines as a set, so the comparison ignores their order.
        const QSet<QByteArray> before = linesOf(settings->fileName());
        model->load(*state);
        // Element 700, counting from zero, is written as 701 because the INI form of a QSettings
        // array numbers from 1.
        model->addOrUpdateBook(QStringLiteral("/b700.txt"), 0.9, at(13));
        model->addOrUpdateBook(QStringLiteral("/new.txt"), 0.1, at(14));
        QCOMPARE(state->saveShared([&] { model->save(*state); }), AppState::SaveOutcome::Saved);
        const QSet<QByteArray> after = linesOf(settings->fileName());
        // Only element 701's old date and progress and the old size disappear; its filePath line
        // is unchanged and so absent from the difference.
        QCOMPARE(QSet<QByteArray>(before).subtract(after),
                 (QSet<QByteArray>{"701\\lastOpened=" + at(1, 700 % 60).addDays(-700).toString(Qt::ISODate).toUtf8(),
                                   "701\\progress=0.5", "size=2000"}));
        // The new book is appended as element 2001, and the size grows to match.
        QCOMPARE(QSet<QByteArray>(after).subtract(before),
                 (QSet<QByteArray>{"701\\lastOpened=" + at(13).toString(Qt::ISODate).toUtf8(), "701\\progress=0.9",
                                   "2001\\filePath=/new.txt", "2001\\lastOpened=" + at(14).toString(Qt::ISODate).toUtf8(),
                                   "2001\\progress=0.1", "size=2001"}));
        // On reload, the newest entries (14 then 13) lead.
        QCOMPARE(reloaded().mid(0, 2), (QStringList{row("/new.txt", 0.1, at(14)), row("/b700.txt", 0.9, at(13))}));
    }

    void saveAndLoadAgain()
    {
        model->addOrUpdateBook(QStringLiteral("/x.cbz"), 0.25, at(9));
        model->addOrUpdateBook(QStringLiteral("/y.txt"), 0.75);
        // A plain save, without saveShared, still writes into the AppState that the next model
        // reads.
        model->save(*state);
        HistoryModel again(*registry);
        again.load(*state);
        QCOMPARE(again.rowCount(), 2);
        QCOMPARE(again.filePath(0), QStringLiteral("/y.txt"));
        QCOMPARE(again.progress(0), 0.75);
        QCOMPARE(again.filePath(1), QStringLiteral("/x.cbz"));
        QCOMPARE(again.lastOpened(1), at(9));
        QCOMPARE(again.index(1).data(HistoryModel::FormatRole).toString(), QStringLiteral("CBZ"));
    }

    // Two windows on one store, each quitting with its own books: neither loses the other's, and of
    // a book both opened the later opening wins.
    void twoInstancesOnOneStoreKeepBothBooks()
    {
        model->load(*state);
        // A second SettingsFile on the same path stands for another running instance.
        SettingsFile otherSettings(settings->fileName());
        AppState otherState(otherSettings);
        HistoryModel other(*registry);
        other.load(otherState);
        model->addOrUpdateBook(QStringLiteral("/a.txt"), 0.25, at(9));
        model->addOrUpdateBook(QStringLiteral("/both.txt"), 0.1, at(8));
        other.addOrUpdateBook(QStringLiteral("/b.txt"), 0.5, at(10));
        other.addOrUpdateBook(QStringLiteral("/both.txt"), 0.9, at(11));
        // A quits, then B; then A once more, as if it had quit last.
        QCOMPARE(state->saveShared([&] { model->save(*state); }), AppState::SaveOutcome::Saved);
        QCOMPARE(otherState.saveShared([&] { other.save(otherState); }), AppState::SaveOutcome::Saved);
        QCOMPARE(state->saveShared([&] { model->save(*state); }), AppState::SaveOutcome::Saved);
        // For /both.txt, the other instance's later time at 11 beats this model's at 8, even
        // though this model saved last.
        QCOMPARE(reloaded(), (QStringList{row("/both.txt", 0.9, at(11)), row("/b.txt", 0.5, at(10)), row("/a.txt", 0.25, at(9))}));
        QCOMPARE(model->progress(1), 0.1); // the model's own rows are not changed by a save
    }

    // What the user removes stays removed, though the store still holds it when saving.
    void removedBooksStayRemoved()
    {
        // Three stored books, all of which the store still holds when the removals are saved.
        state->saveArray(QStringLiteral("history"), {
            {{"filePath", "/a.txt"}, {"progress", 0.5}, {"lastOpened", at(10).toString(Qt::ISODate)}},
            {{"filePath", "/b.txt"}, {"progress", 0.5}, {"lastOpened", at(9).toString(Qt::ISODate)}},
            {{"filePath", "/c.txt"}, {"progress", 0.5}, {"lastOpened", at(8).toString(Qt::ISODate)}},
        });
        model->load(*state);
        model->removeBook(QStringLiteral("/a.txt"));
        model->save(*state);
        // The removed /a.txt is not brought back from the store by the merge.
        QCOMPARE(reloaded(), (QStringList{row("/b.txt", 0.5, at(9)), row("/c.txt", 0.5, at(8))}));
        model->clear();
        model->addOrUpdateBook(QStringLiteral("/c.txt"), 0.75, at(12)); // opened again after the clear
        model->save(*state);
        // clear drops /a.txt and /b.txt for good, while /c.txt, opened after the clear, is kept.
        QCOMPARE(reloaded(), QStringList{row("/c.txt", 0.75, at(12))});
    }

    // A store cut off inside the history has lost the array's size line: its entries are read, and
    // saved back whole.
    void storeWithoutSizeKeepsItsEntries()
    {
        const QString path = dir->filePath(QStringLiteral("cut.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The write stops partway through a key, so there is no size line and element 2 has no
        // progress.
        file.write("version=4\n[history]\n1\\filePath=/a.txt\n1\\lastOpened=2024-05-01T10:00:00Z\n1\\progress=0.5\n"
                   "2\\filePath=/b.txt\n2\\lastOpened=2024-05-01T09:00:00Z\n2\\pro");
        file.close();
        SettingsFile cut(path);
        AppState cutState(cut);
        HistoryModel history(*registry);
        history.load(cutState);
        QCOMPARE(history.rowCount(), 2);
        history.addOrUpdateBook(QStringLiteral("/c.txt"), 0.0, at(11));
        history.save(cutState);
        // Flushes the save so the QSettings reader sees it on disk.
        cut.sync();
        QSettings saved(path, QSettings::IniFormat);
        // Two read entries plus the new book are saved as three.
        QCOMPARE(saved.value(QStringLiteral("history/size")).toInt(), 3);
        HistoryModel again(*registry);
        again.load(cutState);
        // Sorted as c (11), a (10), b (9): b is row 2 and a's progress is 0.5.
        QCOMPARE(again.filePath(2), QStringLiteral("/b.txt"));
        QCOMPARE(again.progress(1), 0.5);
    }

    void updatesMoveRowsNewestFirst()
    {
        // X and Y share a time; the one added first stays in front.
        model->addOrUpdateBook(QStringLiteral("X"), 0.1, at(12));
        model->addOrUpdateBook(QStringLiteral("Y"), 0.2, at(12));
        model->addOrUpdateBook(QStringLiteral("Z"), 0.3, at(9));
        QCOMPARE(model->filePath(1), QStringLiteral("Y")); // after the equal X
        ModelSignals signalsSeen(*model);
        // Z moves to a time equal to X and Y, so it stays in row 2: data changes, but no move and
        // no count change.
        model->addOrUpdateBook(QStringLiteral("Z"), 0.4, at(12));
        QCOMPARE(model->filePath(2), QStringLiteral("Z"));
        QCOMPARE(model->progress(2), 0.4);
        QCOMPARE(signalsSeen.moved.count(), 0);
        QCOMPARE(signalsSeen.count.count(), 0);
        // X is already row 0, so the later time moves nothing.
        model->addOrUpdateBook(QStringLiteral("X"), 0.5, at(13));
        QCOMPARE(model->filePath(0), QStringLiteral("X"));
        model->addOrUpdateBook(QStringLiteral("Z"), 0.6, at(14));
        QCOMPARE(model->filePath(0), QStringLiteral("Z"));
        QCOMPARE(model->filePath(1), QStringLiteral("X"));
        QCOMPARE(model->filePath(2), QStringLiteral("Y"));
        // Only Z's update to 14 moves a row.
        QCOMPARE(signalsSeen.moved.count(), 1);
        const QList<QVariant> last = signalsSeen.changed.last();
        QCOMPARE(last.at(0).toModelIndex().row(), 0);
        // The last change is Z in row 0, and only its progress and last-opened roles change.
        QCOMPARE(last.at(2).value<QList<int>>(), (QList<int>{HistoryModel::ProgressRole, HistoryModel::LastOpenedRole}));
        QCOMPARE(signalsSeen.count.count(), 0);
    }

    void recordingNowWithANegativeProgress()
    {
        model->addOrUpdateBook(QStringLiteral("/old.txt"), 0.6, at(8));
        // A negative progress on a new book becomes 0.0, and no time means now.
        model->addOrUpdateBook(QStringLiteral("/new.txt"), -1);
        QCOMPARE(model->filePath(0), QStringLiteral("/new.txt"));
        QCOMPARE(model->progress(0), 0.0);
        QCOMPARE(model->lastOpened(0).timeSpec(), Qt::UTC);
        const QString stamp = model->index(0).data(HistoryModel::LastOpenedRole).toString();
        // Stamped in whole seconds with a trailing Z.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(stamp).hasMatch(), qPrintable(stamp));
        QTest::qWait(5); // a later stamp: an equal one would go after /new.txt
        model->addOrUpdateBook(QStringLiteral("/old.txt"), -1);
        QCOMPARE(model->filePath(0), QStringLiteral("/old.txt"));
        // A negative progress on an existing book keeps the progress it had.
        QCOMPARE(model->progress(0), 0.6);
    }

    void changesThatChangeNothing()
    {
        model->addOrUpdateBook(QStringLiteral("/a.txt"), 0.5, at(8));
        ModelSignals signalsSeen(*model);
        // An empty path, an invalid QDateTime and a date string that cannot be parsed are each
        // ignored.
        model->addOrUpdateBook(QString(), 0.5, at(9));
        model->addOrUpdateBook(QStringLiteral("/b.txt"), 0.5, QDateTime());
        model->addOrUpdateBook(QStringLiteral("/b.txt"), 0.5, QStringLiteral("yesterday"));
        model->removeBook(QStringLiteral("/A.txt")); // paths compare exactly
        QCOMPARE(signalsSeen.total(), 0);
        model->removeBook(QStringLiteral("/a.txt"));
        // Removing the existing row changes the count once.
        QCOMPARE(signalsSeen.count.count(), 1);
        model->clear();
        QCOMPARE(signalsSeen.count.count(), 1);
        // clear on an empty model emits nothing, so the two signals are the removal's rowsRemoved
        // and countChanged.
        QCOMPARE(signalsSeen.total(), 2);
    }

    void clearRemovesEveryRow()
    {
        model->addOrUpdateBook(QStringLiteral("/a.txt"), 0.5, at(8));
        model->addOrUpdateBook(QStringLiteral("/b.txt"), 0.5, at(9));
        QSignalSpy count(model.get(), &HistoryModel::countChanged);
        model->clear();
        QCOMPARE(model->rowCount(), 0);
        // A clear of two rows is one count change.
        QCOMPARE(count.count(), 1);
    }

    void rolesAndOutOfRange()
    {
        model->addOrUpdateBook(QStringLiteral("/a.txt"), 0.5, at(8));
        const QHash<int, QByteArray> names = model->roleNames();
        // Role numbers start just past Qt::UserRole: 257 is UserRole+1, and 263 is UserRole+7, the
        // seventh of the seven roles.
        QCOMPARE(names.value(257), QByteArray("filePath"));
        QCOMPARE(names.value(263), QByteArray("coverImageUrl"));
        QCOMPARE(names.size(), 7);
        QCOMPARE(model->index(0).data(HistoryModel::ProgressRole).toDouble(), 0.5);
        QCOMPARE(model->index(0).data(HistoryModel::LastOpenedRole).toString(), QStringLiteral("2024-05-01T08:00:00Z"));
        // An index past the last row gives an invalid value, as do roles the model does not serve,
        // such as DisplayRole.
        QVERIFY(!model->data(model->index(0).sibling(1, 0), HistoryModel::FilePathRole).isValid());
        QVERIFY(!model->index(0).data(Qt::DisplayRole).isValid());
        // Out-of-range accessors return defaults instead of failing.
        QCOMPARE(model->filePath(5), QString());
        QCOMPARE(model->progress(-1), 0.0);
        QVERIFY(!model->lastOpened(1).isValid());
    }

    void setDataRoles()
    {
        model->addOrUpdateBook(QStringLiteral("/a.txt"), 0.5, at(8));
        model->addOrUpdateBook(QStringLiteral("/b.txt"), 0.5, at(9));
        const QModelIndex a = model->index(1);
        QVERIFY(model->setData(a, 1.5, HistoryModel::ProgressRole));
        // Unlike load, setData keeps a progress above 1.
        QCOMPARE(model->progress(1), 1.5); // no clamp
        // A new time re-sorts: /a.txt at 10 moves above /b.txt at 9; set to 7 next, it drops back
        // below.
        QVERIFY(model->setData(a, at(10).toString(Qt::ISODate), HistoryModel::LastOpenedRole));
        QCOMPARE(model->filePath(0), QStringLiteral("/a.txt"));
        QVERIFY(model->setData(model->index(0), QVariant(at(7)), HistoryModel::LastOpenedRole));
        QCOMPARE(model->filePath(1), QStringLiteral("/a.txt"));
        // Unparseable times, writes to read-only roles such as the title, and invalid indexes are
        // all refused.
        QVERIFY(!model->setData(model->index(0), QStringLiteral("never"), HistoryModel::LastOpenedRole));
        QVERIFY(!model->setData(model->index(0), QStringLiteral("T"), HistoryModel::TitleRole));
        QVERIFY(!model->setData(QModelIndex(), 0.1, HistoryModel::ProgressRole));
    }

    void formatLabels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        // The double extension ".fb2.zip" gives its inner format.
        QTest::newRow("fb2.zip") << QStringLiteral("/books/Tale.FB2.ZIP") << QStringLiteral("FB2");
        QTest::newRow("fbz") << QStringLiteral("/books/tale.fbz") << QStringLiteral("FBZ");
        QTest::newRow("fb2") << QStringLiteral("/books/tale.Fb2") << QStringLiteral("FB2");
        QTest::newRow("cbz") << QStringLiteral("/books/comic.cbz") << QStringLiteral("CBZ");
        // Without a dot, the whole path is upper-cased.
        QTest::newRow("no dot") << QStringLiteral("/books/readme") << QStringLiteral("/BOOKS/README");
        QTest::newRow("dot at the end") << QStringLiteral("/books/odd.") << QString();
        // An existing directory gets "Folder".
        QTest::newRow("folder") << QDir::tempPath() << QStringLiteral("Folder");
    }
    void formatLabels()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QCOMPARE(HistoryModel::formatLabelForPath(path), label);
    }

    void metadataArrivesFromRealBooks()
    {
        const QString comic = dir->filePath(QStringLiteral("Night Sky.cbz"));
        // A two-page comic and a text file, so both kinds of metadata reader run.
        QVERIFY(TestZip::write(comic, {{QStringLiteral("001.png"), TestImages::png(6, 9)}, {QStringLiteral("002.png"), TestImages::png(6, 9)}}));
        const QString text = dir->filePath(QStringLiteral("Lamps.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("The lamplighter walked the street.\n");
        file.close();

        // Rows sort as comic (9), text (8), gone (7).
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        model->addOrUpdateBook(text, 0.2, at(8));
        model->addOrUpdateBook(comic, 0.1, at(9));
        model->addOrUpdateBook(dir->filePath(QStringLiteral("gone.epub")), 0.1, at(7));
        QCOMPARE(model->index(0).data(HistoryModel::TitleRole).toString(), QString()); // not yet
        // Metadata arrives later from the pool: one dataChanged for each of the two files that
        // exist.
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.first().at(2).value<QList<int>>(),
                 (QList<int>{HistoryModel::TitleRole, HistoryModel::AuthorRole, HistoryModel::CoverImageUrlRole}));
        QCOMPARE(model->index(0).data(HistoryModel::TitleRole).toString(), QStringLiteral("Night Sky"));
        // The cover is a URL for the image provider that names the first page and the source.
        QVERIFY(model->index(0).data(HistoryModel::CoverImageUrlRole).toString().startsWith(QStringLiteral("image://cbz/001.png?src=")));
        QCOMPARE(model->index(1).data(HistoryModel::TitleRole).toString(), QStringLiteral("Lamps"));
        QThreadPool::globalInstance()->waitForDone();
        // Gives any late signal from the missing file time to arrive before the count is checked
        // again.
        QTest::qWait(10);
        QCOMPARE(model->index(2).data(HistoryModel::TitleRole).toString(), QString()); // the file is gone
        QCOMPARE(changed.count(), 2);
    }

    void metadataForAVanishedRowOrModel()
    {
        const QString text = dir->filePath(QStringLiteral("Lamps.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Text.\n");
        file.close();
        model->addOrUpdateBook(text, 0.2, at(8));
        // The row goes before its read finishes, so the result must not be applied to any row.
        model->removeBook(text);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);

        // Fifty reads are queued, most not started when the model is destroyed.
        for (int i = 0; i < 50; ++i)
            model->addOrUpdateBook(text + QString::number(i), 0.2, at(8)); // files that are not there
        tester.reset();
        model.reset(); // waits for what runs, drops the rest
        QCoreApplication::processEvents();
    }

    // Teardown cancels the reads before it drains the pool: only those already running finish.
    void cancelledReadsNeverStart()
    {
        // The fake format blocks each open at its gate until release, so reads can be held
        // running.
        auto library = std::make_shared<FakeLibrary>();
        FormatRegistry fakes(QList<FormatSpec>{fakeRow(QStringLiteral("fake"), false, library)});
        HistoryModel history(fakes);
        library->closeGate();
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        // Forty more books than pool threads leave forty reads queued.
        const int books = threads + 40;
        for (int i = 0; i < books; ++i)
            history.addOrUpdateBook(QStringLiteral("/books/%1.fake").arg(i), 0, at(8));
        QTRY_COMPARE(library->opensStarted.load(), threads); // the pool is full, the rest queued
        // Cancel comes while the gate still holds the running reads, so every queued read is still
        // unstarted.
        history.cancelMetadataReads();
        library->release();
        QThreadPool::globalInstance()->waitForDone();
        // The started count stays at the thread count: no queued read ran after the cancel.
        QCOMPARE(library->opensStarted.load(), threads);
        // Cancelling reads removes no rows.
        QCOMPARE(history.rowCount(), books);
    }

private:
    // One string per row, so whole histories compare in one QCOMPARE.
    static QString row(const QString& path, double progress, const QDateTime& lastOpened)
    {
        return QStringLiteral("%1 %2 %3").arg(path).arg(progress).arg(lastOpened.toString(Qt::ISODate));
    }
    static QSet<QByteArray> linesOf(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // An unreadable file gives an empty set.
        const QList<QByteArray> lines = file.readAll().split('\n');
        return QSet<QByteArray>(lines.cbegin(), lines.cend());
    }
    // The rows a new start reads from the store.
    QStringList reloaded()
    {
        // Flushes pending writes; the fresh model then loads through the same AppState, so only
        // what was stored decides the rows.
        settings->sync();
        HistoryModel next(*registry);
        next.load(*state);
        QStringList rows;
        for (int i = 0; i < next.rowCount(); ++i)
            rows.append(row(next.filePath(i), next.progress(i), next.lastOpened(i)));
        return rows;
    }

    // Members are destroyed in reverse order: tester, model, registry, state, settings, then the
    // folder, each before what it was built on.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<AppState> state;
    std::unique_ptr<FormatRegistry> registry;
    std::unique_ptr<HistoryModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

QTEST_MAIN(TestHistoryModel)
#include "tst_historymodel.moc"

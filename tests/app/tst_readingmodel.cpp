/*
 * Tests ReadingModel, the list model behind the reader, against fake books: FakeReader supplies
 * text chunks or comic pages, and a Fixture wires the model to a fresh settings file, a position
 * store and a GatedImageResolver whose gate lets a test hold background layout mid-run. Each case
 * opens a book with setReader, then drives the model through scroll reports, layout metrics or
 * page-mode controls. It checks the results through QSignalSpy, through data roles per row, and
 * through positions read back from the store. Background runs are awaited with QTRY macros.
 * Several cases destroy or cancel the model while a held run is still in flight.
 */
#include "AppState.h"
#include "BookImageResolver.h"
#include "BookPositionStore.h"
#include "FakeReader.h"
#include "GatedImageResolver.h"
#include "ITextMeasurer.h"
#include "LocalHttpServer.h"
#include "PreparedRetention.h"
#include "ReadingModel.h"
#include "TestImages.h"
#include "WebImageProvider.h"
#include "SettingsFile.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

namespace {

using Range = std::pair<int, int>;

// Keys under which the store saves positions; text and comic books get separate keys, so a
// position saved for one kind is never loaded for the other.
const QByteArray kTextHash = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
const QByteArray kComicHash = QByteArray::fromHex("fedcba9876543210fedcba9876543210");

// Every text book built here shares kTextHash, so reopening any text reader loads the position
// saved for the previous one, which several cases rely on.
FakeBookContent textBook(const QList<ContentChunk>& chunks)
{
    FakeBookContent content;
    content.contentKind = ContentKind::Text;
    content.contentHash = kTextHash;
    content.chunks = chunks;
    return content;
}

// Every comic shares kComicHash, so positions saved before setReader are the ones the comic
// restores.
FakeBookContent comicBook(const QList<ComicPage>& pages)
{
    FakeBookContent content;
    content.contentKind = ContentKind::Pages;
    content.contentHash = kComicHash;
    content.pages = pages;
    return content;
}

// Builds one chunk per weight and returns them in order. makeChunks is asked for at least 1 so
// that a weight of 0 still yields a chunk; the requested weight, including 0, is written back
// afterwards.
QList<ContentChunk> weighted(const QList<int>& weights)
{
    QList<ContentChunk> chunks;
    for (int weight : weights)
        chunks.append(makeChunks(1, std::max(weight, 1)).first());
    // Renumbers ids by position (c0, c1, ...), since each chunk came from its own one-chunk
    // makeChunks call.
    for (int i = 0; i < chunks.size(); ++i) {
        chunks[i].id = QStringLiteral("c%1").arg(i);
        chunks[i].weight = weights.at(i);
    }
    return chunks;
}

// Everything a model needs, over a fresh settings file; the model is checked by the item model tester.
struct Fixture {
    // Declared first because members are built in declaration order: the directory must exist
    // before the settings file inside it, and state, positions and model each take the member
    // before them.
    QTemporaryDir dir;
    SettingsFile settings{dir.filePath("store.ini")};
    AppState state{settings};
    BookPositionStore positions{state};
    // Closing its gate holds layout work; the tests read guiThreadQueries as preparations done on
    // demand and poolQueries as those done by a background run.
    GatedImageResolver resolver;
    // Held by pointer so a case can destroy the model early, with a run still in flight, and check
    // what teardown does.
    std::unique_ptr<ReadingModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The engine is a parameter so a case can inject its own text measurer; the tester is attached
    // last and checks every later change of the model.
    explicit Fixture(ChunkLayoutEngine engine = ChunkLayoutEngine())
        : model(std::make_unique<ReadingModel>(positions, std::move(engine)))
    {
        model->setImageResolver(&resolver);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // Opens the gate before anything is destroyed, so a run a case left held can proceed; the
    // tester goes before the model it observes.
    ~Fixture()
    {
        resolver.release();
        tester.reset();
        model.reset();
    }
};

// Turns each captured dataChanged emission into its first and last row, e.g. one emission over
// rows 0 to 9 becomes {0, 9}, so cases can compare the order in which the model announced ranges.
QList<Range> ranges(const QSignalSpy& spy)
{
    QList<Range> result;
    for (const QList<QVariant>& args : spy)
        result.append({args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row()});
    return result;
}

// Counts chunk preparations: each asks once for the reader font's metrics.
class CountingMeasurer final : public ITextMeasurer {
public:
    // Every call is counted; the values come from the pixel size alone, e.g. 16 px gives {12, 4,
    // 16}.
    FontMetrics metrics(const FontRequest& font) const override
    {
        ++metricsQueries;
        return {font.pixelSize * 0.75, font.pixelSize * 0.25, double(font.pixelSize)};
    }
    // Each character is half the pixel size wide, e.g. ten characters at 16 px span 80.
    double advance(const FontRequest& font, const QString& text) const override
    {
        return text.size() * font.pixelSize * 0.5;
    }

    // Mutable so the const overrides can count; atomic because background runs may measure from
    // several pool threads at once.
    mutable std::atomic<int> metricsQueries{0};
};

double pixelHeight(const ReadingModel& model, int row)
{
    return model.data(model.index(row), ReadingModel::PixelHeightRole).toDouble();
}

ChunkLayout layoutOf(const ReadingModel& model, int row)
{
    return model.data(model.index(row), ReadingModel::LayoutRole).value<ChunkLayout>();
}

} // namespace

// Each private slot is a QtTest case, run in declaration order; a slot ending in _data supplies
// the rows for the slot of the same name.
class TestReadingModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ChunkLayout travels inside QVariant through LayoutRole and is compared by metaType in roles,
    // so it is registered before any case.
    void initTestCase()
    {
        qRegisterMetaType<ChunkLayout>("ChunkLayout");
    }

    // Custom roles start one past Qt::UserRole (256); the case pins their numbers and QML names
    // and expects DisplayRole to give an invalid QVariant.
    void roles()
    {
        Fixture f;
        QCOMPARE(f.model->roleNames().value(257), QByteArray("content"));
        QCOMPARE(f.model->roleNames().value(258), QByteArray("layout"));
        QCOMPARE(f.model->roleNames().value(259), QByteArray("pixelHeight"));
        FakeReader reader("book.txt", textBook(makeChunks(3)));
        f.model->setReader(&reader);
        QCOMPARE(f.model->rowCount(), 3);
        QCOMPARE(f.model->data(f.model->index(2), ReadingModel::ContentRole).toString(), QStringLiteral("c2"));
        QCOMPARE(f.model->data(f.model->index(2), ReadingModel::LayoutRole).metaType(), QMetaType::fromType<ChunkLayout>());
        // Row 0 has a positive height as soon as setReader returns.
        QVERIFY(pixelHeight(*f.model, 0) > 0);
        QVERIFY(!f.model->data(f.model->index(0), Qt::DisplayRole).isValid());
    }

    // Pages come from summed weights: the rows show 1800 filling exactly one page and 1801
    // spilling into a second, a total of 0 still counting as one page, and no chunks meaning no
    // pages.
    void virtualPages_data()
    {
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<int>("pages");
        QTest::newRow("weights add up to 0") << QList<int>{0, 0} << 1;
        QTest::newRow("exactly one page") << QList<int>{1800} << 1;
        QTest::newRow("one more character") << QList<int>{1000, 801} << 2;
        QTest::newRow("no chunks") << QList<int>{} << 0;
    }
    void virtualPages()
    {
        QFETCH(QList<int>, weights);
        Fixture f;
        FakeReader reader("book.txt", textBook(weighted(weights)));
        f.model->setReader(&reader);
        QTEST(f.model->totalPages(), "pages");
        // The current page starts at 1 for any book with chunks and at 0 for an empty one.
        QCOMPARE(f.model->currentPage(), weights.isEmpty() ? 0 : 1);
    }

    void pageFromPosition()
    {
        Fixture f;
        QList<ContentChunk> chunks = weighted({1000, 1500, 1500, 2000});
        chunks += makeChunks(40, 100, true); // pushes rows beyond the first window
        FakeReader reader("book.txt", textBook(chunks));
        // With the gate closed, rows outside the first window get no layout from the background
        // run.
        f.resolver.closeGate();
        f.model->setReader(&reader);
        // Chunk 3 starts at 1000+1500+1500 = 4000. Half its height adds half its 2000 weight: 5000
        // / 1800 + 1 = page 3; the capped end, 6000, gives page 4; a negative offset counts from
        // 4000, page 3.
        const double height = pixelHeight(*f.model, 3);
        QVERIFY(height > 0);
        QCOMPARE(f.model->calculatePageFromPosition(3, height / 2), 3);       // 4000 + 1000
        QCOMPARE(f.model->calculatePageFromPosition(3, height * 5), 4);       // past the end: 6000
        QCOMPARE(f.model->calculatePageFromPosition(3, -20), 3);              // clamped to its start
        // Four weighted chunks plus forty make 44 rows, so 43 is the last and row 99 is treated as
        // it.
        QCOMPARE(f.model->calculatePageFromPosition(99, 0), f.model->calculatePageFromPosition(43, 0)); // clamped to the last chunk
        // Row 40 lies outside the first window: until laid out it counts from its start.
        QCOMPARE(f.model->calculatePageFromPosition(40, 1e6), f.model->calculatePageFromPosition(40, 0));
    }

    // A book with no text has one chunk with no lines; its layout of height 0 is kept like any other.
    void emptyChunkIsLaidOutOnce()
    {
        // The counting measurer shows whether later reads prepare the chunk again.
        auto measurer = std::make_shared<CountingMeasurer>();
        Fixture f{ChunkLayoutEngine(measurer)};
        ContentChunk empty;
        empty.id = QStringLiteral("empty");
        empty.blocks.append(BlockItem());
        FakeReader reader("empty.txt", textBook({empty}));
        f.model->setReader(&reader);
        QCOMPARE(pixelHeight(*f.model, 0), 0.0);
        // Snapshot after the first layout; three further reads of height and layout must leave the
        // count where it is.
        const int prepared = measurer->metricsQueries;
        QVERIFY(prepared > 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pixelHeight(*f.model, 0), 0.0);
            QVERIFY(layoutOf(*f.model, 0).lines.isEmpty());
        }
        QCOMPARE(measurer->metricsQueries.load(), prepared);
        // A chunk of height 0 still maps to page 1 at any offset.
        QCOMPARE(f.model->calculatePageFromPosition(0, 10), 1);
    }

    void scrollReports()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(10, 900)));
        f.model->setReader(&reader);
        QSignalSpy saved(f.model.get(), &ReadingModel::positionSaved);
        QSignalSpy progress(f.model.get(), &ReadingModel::progressChanged);
        QSignalSpy chunk(f.model.get(), &ReadingModel::currentChunkChanged);
        // Row -1 and row 10, one past the last of ten, are ignored: nothing is saved or announced.
        f.model->setScrollPosition(-1, 0, 0.5);
        f.model->setScrollPosition(10, 0, 0.5);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(progress.count(), 0);

        f.model->setScrollPosition(4, 12.5, 0.3);
        // The second report differs only by 1e-15 in progress: both are saved, but progress and
        // current chunk change once, so such a difference counts as equal.
        f.model->setScrollPosition(4, 12.5, 0.3 + 1e-15);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(chunk.count(), 1);
        QCOMPARE(saved.count(), 2);
        QCOMPARE(f.model->currentPage(), 3); // 4 x 900 / 1800 + 1
        const BookPosition stored = f.positions.load(kTextHash);
        QCOMPARE(stored.chunkIndex, 4);
        QCOMPARE(stored.intraOffset, 12.5);
        QCOMPARE(stored.progress, 0.3);

        // Progress above 1 is clamped to 1, both in the model and in the store.
        f.model->setScrollPosition(5, 0, 1.5);
        QCOMPARE(f.model->progress(), 1.0);
        QCOMPARE(f.positions.load(kTextHash).progress, 1.0);
    }

    void restoresThePosition()
    {
        Fixture f;
        // Fields in order: chunk, offset into it, progress, pageShift, mangaRTL, useBookColours,
        // as the checks below read them back.
        f.positions.save(kTextHash, BookPosition{7, 35.5, 0.42, false, false, true});
        FakeReader reader("book.txt", textBook(makeChunks(50)));
        QSignalSpy restore(f.model.get(), &ReadingModel::restoreReady);
        QSignalSpy shift(f.model.get(), &ReadingModel::pageShiftChanged);
        QSignalSpy direction(f.model.get(), &ReadingModel::mangaRTLChanged);
        f.model->setReader(&reader);
        QCOMPARE(restore.count(), 1); // at once, not queued
        QCOMPARE(restore.at(0).at(0).toInt(), 7);
        QCOMPARE(restore.at(0).at(1).toDouble(), 35.5);
        QCOMPARE(f.model->currentChunk(), 7);
        QCOMPARE(f.model->progress(), 0.42);
        QVERIFY(f.model->useBookColours());
        QVERIFY(!f.model->pageShift());
        QVERIFY(!f.model->mangaRTL());
        // Both flags differ from what the model holds without a book (on, as noReader shows), so
        // each is announced once.
        QCOMPARE(shift.count(), 1);
        QCOMPARE(direction.count(), 1);

        // The same flags again announce nothing new.
        f.model->setReader(&reader);
        QCOMPARE(shift.count(), 1);
        QCOMPARE(direction.count(), 1);
    }

    // The page shown right after opening counts the restored offset into its chunk, as the first
    // scroll report will.
    void restoredPageCountsTheOffset_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("page");
        // Each chunk weighs 1000 and a page 1800: page = (chunk × 1000 + fraction × 1000) / 1800 +
        // 1, e.g. chunk 3 at 0.7 gives 3700 / 1800 + 1 = 3.
        QTest::newRow("top of the second chunk") << 1 << 0.0 << 1; // 1000 of 1800
        QTest::newRow("late in the second chunk") << 1 << 0.9 << 2; // 1900
        QTest::newRow("middle of the fourth chunk") << 3 << 0.5 << 2; // 3500
        QTest::newRow("later in the fourth chunk") << 3 << 0.7 << 3; // 3700
    }
    void restoredPageCountsTheOffset()
    {
        QFETCH(int, chunk);
        QFETCH(double, fraction);
        QFETCH(int, page);
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(10, 1000)));
        f.model->setReader(&reader);
        // The height comes from the first opening, so the offset saved next is a true fraction of
        // this chunk; reopening the book then restores it.
        const double height = pixelHeight(*f.model, chunk);
        QVERIFY(height > 0);
        f.positions.save(kTextHash, BookPosition{chunk, fraction * height, 0.3, true, true, false});

        f.model->setReader(&reader);
        QCOMPARE(f.model->currentPage(), page);
        // The first scroll report at the restored spot must not move the page the restore already
        // showed.
        f.model->setScrollPosition(chunk, fraction * height, 0.3);
        QCOMPARE(f.model->currentPage(), page);
    }

    // A book that shrank since its position was saved, and a book without chunks.
    void restoreOfShrunkAndEmptyBooks()
    {
        Fixture f;
        // Chunk 50 is saved, but the book now has ten chunks: the model clamps to the last, 9, and
        // resets the offset to 0.
        f.positions.save(kTextHash, BookPosition{50, 300, 0.9, true, true, false});
        FakeReader shrunk("book.txt", textBook(makeChunks(10)));
        QSignalSpy restore(f.model.get(), &ReadingModel::restoreReady);
        f.model->setReader(&shrunk);
        QCOMPARE(f.model->currentChunk(), 9);
        QCOMPARE(restore.takeFirst(), QVariantList({9, 0.0}));

        // An empty book still emits restoreReady, at chunk 0, and leaves measuring off.
        FakeReader empty("empty.txt", textBook({}));
        f.model->setReader(&empty);
        QCOMPARE(restore.takeFirst(), QVariantList({0, 0.0}));
        QCOMPARE(f.model->rowCount(), 0);
        QVERIFY(!f.model->measuring());
    }

    void noReader()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(5)));
        f.positions.save(kTextHash, BookPosition{1, 0, 0.5, false, false, true});
        f.model->setReader(&reader);
        // Dropping the book turns pageShift and mangaRTL on and book colours off, although the
        // saved position had colours on; with no book, neither call below stores anything.
        f.model->setReader(nullptr);
        QCOMPARE(f.model->rowCount(), 0);
        QVERIFY(!f.model->isTextMode());
        QVERIFY(f.model->pageShift());
        QVERIFY(f.model->mangaRTL());
        QVERIFY(!f.model->useBookColours());
        QSignalSpy saved(f.model.get(), &ReadingModel::positionSaved);
        f.model->saveCurrentPosition(0, 0);
        f.model->setUseBookColours(true);
        QCOMPARE(saved.count(), 0);
    }

    void useBookColours()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(5)));
        f.model->setReader(&reader);
        f.model->setScrollPosition(3, 4.0, 0.5);
        QSignalSpy saved(f.model.get(), &ReadingModel::positionSaved);
        QSignalSpy changed(f.model.get(), &ReadingModel::useBookColoursChanged);
        // Setting the flag saves the whole position with the chunk of the last scroll report;
        // setting the same value again neither saves nor announces.
        f.model->setUseBookColours(true);
        f.model->setUseBookColours(true);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(changed.count(), 1);
        const BookPosition stored = f.positions.load(kTextHash);
        QVERIFY(stored.useBookColours);
        QCOMPARE(stored.chunkIndex, 3);
    }

    // What the interface sees: exactly these properties, signals and invokables, in this order
    // (moc adds a method for each defaulted argument, as it does for restoreReady's offset).
    void metaObjectInterface()
    {
        // Starting at the offsets walks only ReadingModel's own members, skipping those inherited
        // from its base classes.
        const QMetaObject& meta = ReadingModel::staticMetaObject;
        QStringList properties;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            // No property is writable, so QML can change state only through the invokables listed
            // below.
            QVERIFY2(!property.isWritable() && property.isFinal(), property.name());
            properties.append(QString::fromLatin1(property.typeName()) + QLatin1Char(' ') + property.name());
        }
        QCOMPARE(properties, (QStringList{"bool isTextMode", "bool isMangaMode", "bool measuring", "double progress",
                                          "int currentPage", "int totalPages", "int currentChunk",
                                          "int totalPagePairs", "bool pageShift", "bool mangaRTL",
                                          "bool useBookColours"}));
        QStringList signalList;
        QStringList invokables;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            // Any slot fails the case: the interface holds only signals and invokable methods.
            const QString signature = QString::fromLatin1(method.methodSignature());
            if (method.methodType() == QMetaMethod::Signal)
                signalList.append(signature);
            else if (method.methodType() == QMetaMethod::Method)
                invokables.append(signature);
            else
                QFAIL(qPrintable(QStringLiteral("unexpected slot ") + signature));
        }
        QCOMPARE(signalList, (QStringList{"modeChanged()", "measuringChanged()", "progressChanged()",
                                          "currentPageChanged()", "totalPagesChanged()", "currentChunkChanged()",
                                          "totalPagePairsChanged()", "pageShiftChanged()", "mangaRTLChanged()",
                                          "useBookColoursChanged()", "pagePairsRebuilt(int)",
                                          "restoreReady(int,double)", "restoreReady(int)", "positionSaved()"}));
        // The lists are compared in order, so reordering the declarations in the class also fails
        // this check.
        QCOMPARE(invokables, (QStringList{"updateLayoutMetrics(int,int,double,int)", "updateLayoutMetrics(int,int,double)",
                                          "setScrollInfo(int,double)", "setScrollPosition(int,double,double)",
                                          "pagePair(int)", "pairIndexForChunk(int)", "imageUrlForChunk(int)",
                                          "setMangaLandscape(bool)", "setPageShift(bool,int)", "setPageShift(bool)",
                                          "setMangaRTL(bool)", "setUseBookColours(bool)"}));
    }

    void metricsChanges()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(10)));
        f.model->setReader(&reader);
        QSignalSpy restore(f.model.get(), &ReadingModel::restoreReady);
        QSignalSpy changed(f.model.get(), &ReadingModel::dataChanged);
        // A width of 0 is ignored.
        f.model->updateLayoutMetrics(0, 16, 1.0);
        f.model->updateLayoutMetrics(600, 16, 1.0); // the defaults: nothing changes
        QCOMPARE(changed.count(), 0);

        // A new width lays out every row again as one range, 0 to 9, and asks the view for no
        // restore.
        f.model->updateLayoutMetrics(300, 16, 1.0);
        QCOMPARE(restore.count(), 0);
        QCOMPARE(ranges(changed), QList<Range>({{0, 9}}));
        QCOMPARE(layoutOf(*f.model, 9).width, 300.0);
        // A scale that differs by 1e-13 counts as unchanged.
        f.model->updateLayoutMetrics(300, 16, 1.0 + 1e-13);
        QCOMPARE(changed.count(), 1);

        // The fourth argument names the chunk the view is on; the restore after preparing again
        // returns to it, chunk 4.
        f.model->updateLayoutMetrics(300, 20, 1.0, 4); // a new font size prepares again
        QCOMPARE(restore.count(), 1);
        QCOMPARE(restore.at(0).at(0).toInt(), 4);
    }

    // A width the view sends is laid out within what the layout can use.
    void contentWidthIsHeldToTheLayoutsRange_data()
    {
        // Widths under 100 are raised to 100 and widths over 20000 lowered to 20000; 350 is kept
        // as sent.
        QTest::addColumn<int>("sent");
        QTest::addColumn<double>("laidOut");
        QTest::newRow("narrower than a few words") << 40 << 100.0;
        QTest::newRow("just under the narrowest") << 99 << 100.0;
        QTest::newRow("within the range") << 350 << 350.0;
        QTest::newRow("wider than any screen") << 25000 << 20000.0;
    }
    void contentWidthIsHeldToTheLayoutsRange()
    {
        QFETCH(int, sent);
        QFETCH(double, laidOut);
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(3)));
        f.model->setReader(&reader);
        f.model->updateLayoutMetrics(sent, 16, 1.0);
        QCOMPARE(layoutOf(*f.model, 0).width, laidOut);
    }

    void placeholdersLayOutOnDemand()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(60, 100, true)));
        // Row 50 is outside the first window and, with the run held, has no lines until it is
        // read.
        f.resolver.closeGate(); // holds the background run
        f.model->setReader(&reader);
        const int before = f.resolver.guiThreadQueries;
        // Reading the layout prepares row 50 once on the GUI thread; its height read afterwards
        // reuses those lines.
        const ChunkLayout layout = layoutOf(*f.model, 50);
        QVERIFY(!layout.lines.isEmpty());
        QCOMPARE(f.resolver.guiThreadQueries, before + 1);
        QCOMPARE(pixelHeight(*f.model, 50), layout.height);
        QCOMPARE(f.resolver.guiThreadQueries, before + 1); // real lines are not laid out again
    }

    // A remote picture is not known while the first window is laid out; once it arrives its chunks
    // are laid out again at its real size, in the window and beyond it.
    void remoteImagesGetTheirSizeWhenTheyArrive()
    {
        LocalHttpServer server;
        // Rows 0 and 35 use a 300×200 picture from a local server; row 0 is in the first window
        // and row 35 beyond it.
        server.route(QStringLiteral("/p.png"), {200, "image/png", TestImages::png(300, 200)});
        const QString url = QStringLiteral("image://web/") + server.url(QStringLiteral("/p.png"));
        QList<ContentChunk> chunks = makeChunks(40);
        for (int row : {0, 35}) {
            InlineRun image;
            image.kind = InlineRun::Image;
            image.url = url;
            chunks[row].blocks.first().runs.append(image);
        }
        // A picture whose size the book gives is laid out at once, and shown again when it arrives.
        server.route(QStringLiteral("/sized.png"), {200, "image/png", TestImages::png(10, 10)});
        InlineRun sized;
        sized.kind = InlineRun::Image;
        sized.url = QStringLiteral("image://web/") + server.url(QStringLiteral("/sized.png"));
        // Row 2's picture declares 50×50, so its row is laid out at that size without waiting for
        // the download.
        sized.width = sized.height = 50;
        chunks[2].blocks.first().runs.append(sized);
        WebImageProvider web(nullptr);
        BookImageResolver resolver(SourceFactory(), &web);
        // Chain: a finished download tells the resolver, whose listener queues imageResolved onto
        // the model, and the rows using that picture are then expected to be laid out again.
        web.setArrivalListener([&resolver](const QString& arrived) { resolver.webImageArrived(arrived); });
        Fixture f;
        ReadingModel* model = f.model.get();
        model->setImageResolver(&resolver);
        resolver.setResolvedListener([model](const QString& known) {
            // Queued so imageResolved runs on the model's thread, whichever thread the listener is
            // called from.
            QMetaObject::invokeMethod(model, [model, known] { model->imageResolved(known); }, Qt::QueuedConnection);
        });
        FakeReader reader("book.txt", textBook(chunks));
        QSignalSpy changed(model, &ReadingModel::dataChanged);
        model->setReader(&reader);
        // The painter asks for it, and is told when to ask again.
        QVERIFY(resolver.resolveImageAt(sized.url, QSize(50, 50)).isNull());
        QTRY_VERIFY(ranges(changed).contains(Range(2, 2)));
        QVERIFY(!resolver.resolveImageAt(sized.url, QSize(50, 50)).isNull());
        const auto imageSize = [model](int row) {
            const ChunkLayout layout = layoutOf(*model, row);
            return layout.images.isEmpty() ? QSizeF() : layout.images.first().rect.size();
        };
        QTRY_COMPARE(imageSize(0), QSizeF(300, 200));
        QTRY_VERIFY(!model->measuring());
        QTRY_COMPARE(imageSize(35), QSizeF(300, 200));
        // Listeners are cleared and downloads drained before the locals they capture go out of
        // scope.
        web.setArrivalListener({});
        resolver.setResolvedListener({});
        WebImageCache::downloadPool()->waitForDone();
        model->setReader(nullptr);
    }

    // Ten chunks fit in the first window, so measuring turns on and off within setReader and all
    // rows change as one range.
    void windowWithoutBackgroundRun()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(10)));
        QSignalSpy measuring(f.model.get(), &ReadingModel::measuringChanged);
        QSignalSpy changed(f.model.get(), &ReadingModel::dataChanged);
        QList<bool> states;
        // Records the value at each emission, since the spy alone does not show which state came
        // first.
        connect(f.model.get(), &ReadingModel::measuringChanged, this, [&] { states.append(f.model->measuring()); });
        f.model->setReader(&reader);
        QCOMPARE(states, QList<bool>({true, false}));
        QCOMPARE(ranges(changed), QList<Range>({{0, 9}}));
    }

    void backgroundRunCompletesTheBook_data()
    {
        // Expected dataChanged order: the window around the anchor, then the rows before it, then
        // those after. At anchor 100 the window is 95 to 125, five rows before and 25 after; at 3
        // it starts at 0 and runs to 28; at 399 it stops at the last row.
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("threads"); // of the global pool; 0 keeps the default
        QTest::addColumn<QList<Range>>("expected");
        QTest::newRow("anchor 100") << 100 << 0 << QList<Range>{{95, 125}, {0, 94}, {126, 399}};
        QTest::newRow("anchor 3") << 3 << 0 << QList<Range>{{0, 28}, {29, 399}};
        QTest::newRow("last chunk") << 399 << 0 << QList<Range>{{394, 399}, {0, 393}};
        // A one-CPU machine: the run's stages get no thread but the run's own.
        QTest::newRow("pool of one thread") << 100 << 1 << QList<Range>{{95, 125}, {0, 94}, {126, 399}};
    }
    void backgroundRunCompletesTheBook()
    {
        QFETCH(int, anchor);
        QFETCH(int, threads);
        QThreadPool* pool = QThreadPool::globalInstance();
        const int defaultThreads = pool->maxThreadCount();
        // QVERIFY and QCOMPARE return early on failure; the guard still restores the global pool's
        // size when the case exits.
        const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(defaultThreads); });
        if (threads > 0)
            pool->setMaxThreadCount(threads);
        Fixture f;
        f.positions.save(kTextHash, BookPosition{anchor, 0, 0, true, true, false});
        FakeReader reader("book.txt", textBook(makeChunks(400, 100, true)));
        QSignalSpy changed(f.model.get(), &ReadingModel::dataChanged);
        f.model->setReader(&reader);
        QVERIFY(f.model->measuring());
        // Allows up to a minute for 400 rows.
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->measuring(), 60000);
        QTEST(ranges(changed), "expected");
        const int before = f.resolver.guiThreadQueries;
        for (int row = 0; row < 400; ++row)
            QVERIFY(!layoutOf(*f.model, row).lines.isEmpty());
        QCOMPARE(f.resolver.guiThreadQueries, before); // the run prepared every row
        // The tester goes before the model, and draining the pool afterwards keeps work from this
        // case out of the next.
        f.tester.reset();
        f.model.reset(); // teardown waits for nothing that cannot run
        pool->waitForDone();
    }

    // A book holds the lines only of the rows around the reader: the others keep their heights
    // and are laid out again, the same, when they are shown.
    void farRowsKeepTheirHeightsOnly()
    {
        // Right after the run only rows 0 to 25 keep lines; walking all 400 rows, each one read
        // has lines equal to a fresh prepare and layout at width 600 and 16 px, while the rows
        // holding lines never exceed kRowsWithLines.
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(400, 100, true)));
        f.model->setReader(&reader);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->measuring(), 60000);
        QCOMPARE(f.model->rowsWithLines(), 26); // the window laid out at once, rows 0 to 25
        const ChunkLayoutEngine engine;
        LayoutParams params;
        params.width = 600;
        for (int row = 0; row < 400; ++row) {
            const double height = pixelHeight(*f.model, row);
            const ChunkLayout shown = layoutOf(*f.model, row);
            QVERIFY(!shown.lines.isEmpty());
            QCOMPARE(shown.height, height);
            QVERIFY(shown == engine.layoutPreparedChunk(engine.prepareChunk(reader.chunks().at(row), 16, &f.resolver), params));
            QVERIFY(f.model->rowsWithLines() <= ReadingModel::kRowsWithLines);
        }
        // After the walk the budget is more than half full.
        QVERIFY(f.model->rowsWithLines() > ReadingModel::kRowsWithLines / 2);
        // Row 0 lost its lines on the way down and gets them back.
        QCOMPARE(layoutOf(*f.model, 0).lines.isEmpty(), false);
    }

    // A book too large to keep every prepared chunk keeps those of the rows around the reader, and
    // lays the others out the same, prepared anew, when the width changes and when they are shown.
    // A book of a great many short paragraphs is as large as its records, not its few letters.
    void largeBookKeepsPreparedChunksNearTheReader_data()
    {
        // kKeepAllWeight / 100 per chunk makes 400 chunks weigh four times the threshold. The
        // third row counts records instead: one-letter paragraphs per chunk, one more than the
        // exact share, so their kBlockWeight over 400 chunks passes kKeepAllWeight while the
        // letters stay few.
        QTest::addColumn<qint64>("weight"); // of each of 400 chunks
        QTest::addColumn<int>("paragraphs"); // in each, of one letter when more than one
        QTest::addColumn<bool>("keepsAll");
        QTest::newRow("ordinary book") << qint64(100) << 1 << true;
        QTest::newRow("large book") << PreparedRetention::kKeepAllWeight / 100 << 1 << false;
        const int many = int(PreparedRetention::kKeepAllWeight / PreparedRetention::kBlockWeight / 400 + 1);
        QTest::newRow("one-letter paragraphs") << qint64(many) << many << false;
    }
    void largeBookKeepsPreparedChunksNearTheReader()
    {
        QFETCH(qint64, weight);
        QFETCH(int, paragraphs);
        QFETCH(bool, keepsAll);
        QList<ContentChunk> chunks = makeChunks(400);
        for (ContentChunk& chunk : chunks) {
            chunk.weight = weight;
            if (paragraphs > 1) {
                // Copies the first paragraph, shortened to one letter, as many times as asked.
                BlockItem letter = chunk.blocks.first();
                letter.runs.first().text = QStringLiteral("a");
                chunk.blocks = QList<BlockItem>(paragraphs, letter);
            }
        }
        Fixture f;
        FakeReader reader("book.txt", textBook(chunks));
        f.model->setReader(&reader);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->measuring(), 60000);
        // Only the ordinary book keeps all 400 prepared; the others keep fewer, but never fewer
        // than the first window.
        QCOMPARE(f.model->preparedRows() == 400, keepsAll);
        QVERIFY(f.model->preparedRows() >= 26); // the window laid out at once, rows 0 to 25

        const ChunkLayoutEngine engine;
        LayoutParams params;
        params.width = 300;
        // Reference layout at width 300, prepared from scratch, that each row must equal whether
        // it was kept or prepared anew.
        const auto fresh = [&](int row) {
            return engine.layoutPreparedChunk(engine.prepareChunk(reader.chunks().at(row), 16, &f.resolver), params);
        };
        f.model->updateLayoutMetrics(300, 16, 1.0);
        // Row 399 is the last, so its height at width 300 is taken as the end of the relayout.
        QTRY_COMPARE_WITH_TIMEOUT(pixelHeight(*f.model, 399), fresh(399).height, 60000);
        for (int row = 0; row < 400; ++row) {
            QCOMPARE(pixelHeight(*f.model, row), fresh(row).height);
            QVERIFY(layoutOf(*f.model, row) == fresh(row));
            // A large book keeps its prepared rows within kRowsWithLines throughout the walk.
            QVERIFY(keepsAll || f.model->preparedRows() <= ReadingModel::kRowsWithLines);
        }
        QCOMPARE(f.model->preparedRows() == 400, keepsAll);
    }

    void supersededRunIsNeverInstalled()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(400, 100, true)));
        // The first run is anchored at chunk 100 and held once under way; the ranges then
        // announced form a window 295 to 325 with the rows either side, and none from the held
        // run.
        f.positions.save(kTextHash, BookPosition{100, 0, 0, true, true, false});
        f.resolver.closeGate();
        f.model->setReader(&reader);
        QTRY_VERIFY(f.resolver.poolQueries > 0); // the first run is under way
        QSignalSpy changed(f.model.get(), &ReadingModel::dataChanged);
        f.model->startLayoutMeasurement(300, 0);
        f.resolver.release();
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->measuring(), 60000);
        QCOMPARE(ranges(changed), QList<Range>({{295, 325}, {0, 294}, {326, 399}}));
    }

    // A resize right after opening: the relayout must finish what the measurement run had not.
    void resizeDuringMeasurement()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(120, 100, true)));
        f.resolver.closeGate();
        f.model->setReader(&reader);
        QTRY_VERIFY(f.resolver.poolQueries > 0);
        // Two resizes while the first run is held; after release every row is at the last width,
        // 350, and none needs preparing on the GUI thread.
        f.model->updateLayoutMetrics(400, 16, 1.0);
        f.model->updateLayoutMetrics(350, 16, 1.2);
        QVERIFY(f.model->measuring());
        f.resolver.release();
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->measuring(), 60000);
        const int before = f.resolver.guiThreadQueries;
        for (int row = 0; row < 120; ++row) {
            const ChunkLayout layout = layoutOf(*f.model, row);
            QVERIFY(!layout.lines.isEmpty());
            QCOMPARE(layout.width, 350.0);
        }
        QCOMPARE(f.resolver.guiThreadQueries, before);
    }

    void destroyedMidRun()
    {
        // The model is destroyed with one run held and a second started; processEvents then runs
        // whatever events those runs queued after the model is gone.
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(400, 100, true)));
        f.resolver.closeGate();
        f.model->setReader(&reader);
        QTRY_VERIFY(f.resolver.poolQueries > 0);
        f.model->updateLayoutMetrics(500, 16, 1.0);
        f.model->runRemainingLayout(); // a second run in flight as well
        f.resolver.release();
        f.tester.reset();
        f.model.reset(); // waits for both runs; their results are dropped
        QCoreApplication::processEvents();
    }

    // Teardown cancels the run before it drains the pool: the threads finish the chunks they are
    // on and skip the rest of the book.
    void cancelledRunStopsAfterTheRunningChunks()
    {
        Fixture f;
        FakeReader reader("book.txt", textBook(makeChunks(400, 100, true)));
        f.resolver.closeGate();
        f.model->setReader(&reader);
        QTRY_VERIFY(f.resolver.poolQueries > 0);
        f.model->cancelBackgroundWork();
        const int atCancel = f.resolver.poolQueries;
        f.resolver.release();
        QThreadPool::globalInstance()->waitForDone();
        // The bound is the pool's thread count, one chunk in hand per thread when the cancel came.
        QVERIFY2(f.resolver.poolQueries - atCancel <= QThreadPool::globalInstance()->maxThreadCount(),
                 qPrintable(QStringLiteral("%1 chunks prepared after the cancel").arg(f.resolver.poolQueries - atCancel)));
        QSignalSpy changed(f.model.get(), &ReadingModel::dataChanged);
        // Delivers anything the cancelled run queued; none of it may change rows.
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0); // nothing of the cancelled run is installed
        // Row 200 is still laid out on demand at the default width, 600.
        QCOMPARE(layoutOf(*f.model, 200).width, 600.0); // laid out on demand as before
    }

    void switchingBooksStopsTheRun()
    {
        Fixture f;
        FakeReader text("book.txt", textBook(makeChunks(200, 100, true)));
        FakeReader comic("comic.cbz", comicBook(makePages(4)));
        f.resolver.closeGate();
        f.model->setReader(&text);
        QTRY_VERIFY(f.resolver.poolQueries > 0);
        QSignalSpy changed(f.model.get(), &ReadingModel::dataChanged);
        // Switching to a comic mid-run turns measuring off at once; a later report from the hidden
        // text view and the held run's release must change no rows.
        f.model->setReader(&comic);
        QVERIFY(!f.model->measuring());
        f.model->updateLayoutMetrics(300, 18, 1.0); // the hidden text view still reports
        f.resolver.release();
        // Waits until the run has queried at least once, so the check below covers work done after
        // the release.
        QTRY_VERIFY(f.resolver.poolQueries >= 1);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.model->rowCount(), 0);
        QCOMPARE(f.model->totalPages(), 4);
    }

    // ---- page mode ----

    void comicPairs()
    {
        Fixture f;
        FakeReader comic("comic.cbz", comicBook(makePages(5)));
        // A comic has no rows; until landscape pairing each page is its own pair.
        f.model->setReader(&comic);
        QVERIFY(f.model->isMangaMode());
        QCOMPARE(f.model->rowCount(), 0);
        QCOMPARE(f.model->totalPagePairs(), 5);
        QCOMPARE(f.model->totalPages(), 5);
        QCOMPARE(f.model->currentPage(), 1);
        QSignalSpy pairs(f.model.get(), &ReadingModel::totalPagePairsChanged);
        f.model->setMangaLandscape(true); // shift on by default: (0) (1) (2,3) (4)
        QCOMPARE(pairs.count(), 1);
        // In landscape totalPages counts pairs: four for five pages.
        QCOMPARE(f.model->totalPages(), 4);
        QCOMPARE(f.model->pagePair(2), QVariantList({2, 3}));
        QCOMPARE(f.model->pagePair(1), QVariantList{QVariant(1)});
        // Out-of-range pair indices give an empty list, as an out-of-range page gives an empty URL
        // below.
        QVERIFY(f.model->pagePair(-1).isEmpty());
        QVERIFY(f.model->pagePair(4).isEmpty());
        QCOMPARE(f.model->pairIndexForChunk(3), 2);
        QCOMPARE(f.model->imageUrlForChunk(4), QStringLiteral("image://cbz/p4.png"));
        QVERIFY(f.model->imageUrlForChunk(5).isEmpty());
        // Page 3 lies in pair 2, (2,3), so the current page is that pair's number plus one, 3, and
        // the store keeps page index 3.
        f.model->setScrollInfo(3, 0.5);
        QCOMPARE(f.model->currentPage(), 3);
        QCOMPARE(f.positions.load(kComicHash).chunkIndex, 3);
    }

    void shiftToggle()
    {
        Fixture f;
        // Saved with pageShift off, so landscape pairs are (0)(1,2)(3,4).
        f.positions.save(kComicHash, BookPosition{0, 0, 0, false, true, false});
        FakeReader comic("comic.cbz", comicBook(makePages(5)));
        f.model->setReader(&comic);
        f.model->setMangaLandscape(true); // (0) (1,2) (3,4)
        // Page 1 lies in pair 1, so the current page is 2.
        f.model->setScrollInfo(1, 0.25);
        QCOMPARE(f.model->currentPage(), 2);
        QStringList events;
        connect(f.model.get(), &ReadingModel::pageShiftChanged, this, [&] { events << "pageShiftChanged"; });
        connect(f.model.get(), &ReadingModel::pagePairsRebuilt, this, [&](int pair) { events << QStringLiteral("rebuilt:%1").arg(pair); });
        connect(f.model.get(), &ReadingModel::positionSaved, this, [&] { events << "saved"; });
        // The position is saved before the flag is announced and the pairs rebuilt; the view is
        // then sent to pair 2, whose first page, 2, is stored with offset 0.
        f.model->setPageShift(true, 1);
        QCOMPARE(events, QStringList({"saved", "pageShiftChanged", "rebuilt:2"}));
        QCOMPARE(f.model->currentPage(), 3);
        QCOMPARE(f.model->pagePair(2), QVariantList({2, 3}));
        const BookPosition stored = f.positions.load(kComicHash);
        QCOMPARE(stored.chunkIndex, 2);
        QCOMPARE(stored.intraOffset, 0.0);
        QVERIFY(stored.pageShift);
        // The shift is already on: no save, signal or rebuild follows.
        f.model->setPageShift(true, 2);
        QCOMPARE(events.size(), 3);
    }

    void readingDirection()
    {
        Fixture f;
        QSignalSpy direction(f.model.get(), &ReadingModel::mangaRTLChanged);
        QSignalSpy saved(f.model.get(), &ReadingModel::positionSaved);
        f.model->setMangaRTL(false); // no reader: nothing saved, still announced
        QCOMPARE(direction.count(), 1);
        QCOMPARE(saved.count(), 0);

        FakeReader comic("comic.cbz", comicBook(makePages(6)));
        // Saved with shift on and right-to-left off.
        f.positions.save(kComicHash, BookPosition{0, 0, 0, true, false, false});
        f.model->setReader(&comic);
        f.model->setMangaLandscape(true); // (0) (1) (2,3) (4,5)
        f.model->setScrollInfo(3, 0.5);   // pair 2
        // Turning right-to-left on saves the first page of the current pair, 2, not the reported
        // page 3.
        f.model->setMangaRTL(true);
        QCOMPARE(f.positions.load(kComicHash).chunkIndex, 2);
        QVERIFY(f.positions.load(kComicHash).mangaRTL);
    }

    void comicRestoreIsQueued()
    {
        Fixture f;
        // Page 9 is saved in a four-page comic: the restore waits for the event loop, unlike a
        // text book's, and then names the last page, 3.
        f.positions.save(kComicHash, BookPosition{9, 0, 0, true, true, false});
        FakeReader comic("comic.cbz", comicBook(makePages(4)));
        QSignalSpy restore(f.model.get(), &ReadingModel::restoreReady);
        f.model->setReader(&comic);
        QCOMPARE(restore.count(), 0);
        QTRY_COMPARE(restore.count(), 1);
        QCOMPARE(restore.at(0), QVariantList({3, 0.0})); // clamped to the last page

        // Superseded before delivery: only the book installed last restores.
        FakeReader text("book.txt", textBook(makeChunks(5)));
        // The comic's queued restore is superseded by a text book opened before the loop runs: the
        // text restore fires at once and processing events adds none.
        f.model->setReader(&comic);
        f.model->setReader(&text);
        QCOMPARE(restore.count(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(restore.count(), 2);
    }

    // The comic view stays alive beside a text book and keeps reporting to the model.
    void comicControlsLeaveATextBookAlone()
    {
        // With a text book open, the landscape, direction and shift calls below leave the page
        // count and saved position as they are and save nothing, and scroll reports still set the
        // page.
        Fixture f;
        FakeReader text("book.txt", textBook(makeChunks(20, 900)));
        f.model->setReader(&text);
        f.model->setScrollPosition(6, 10, 0.3);
        const int pages = f.model->totalPages();
        QSignalSpy saved(f.model.get(), &ReadingModel::positionSaved);
        f.model->setMangaLandscape(true);
        f.model->setMangaLandscape(false);
        f.model->setMangaRTL(false);
        f.model->setPageShift(false, 0);
        QCOMPARE(f.model->totalPages(), pages);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(f.positions.load(kTextHash).chunkIndex, 6);
        QCOMPARE(f.positions.load(kTextHash).intraOffset, 10.0);
        f.model->setScrollPosition(7, 0, 0.35);
        QVERIFY(f.model->currentPage() > 0);
    }

    void comicThenTextClearsThePairs()
    {
        Fixture f;
        FakeReader comic("comic.cbz", comicBook(makePages(4)));
        FakeReader text("book.txt", textBook(makeChunks(3)));
        f.model->setReader(&comic);
        QSignalSpy pairs(f.model.get(), &ReadingModel::totalPagePairsChanged);
        // Opening a text book after a comic clears the pairs with one signal, and page URLs come
        // back empty.
        f.model->setReader(&text);
        QCOMPARE(f.model->totalPagePairs(), 0);
        QCOMPARE(pairs.count(), 1);
        QVERIFY(f.model->imageUrlForChunk(0).isEmpty());
        QCOMPARE(f.model->rowCount(), 3);
    }
};

// Creates the application object whose event loop the queued signals and QTRY waits depend on,
// then runs every case.
QTEST_MAIN(TestReadingModel)
#include "tst_readingmodel.moc"

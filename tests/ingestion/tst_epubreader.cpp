/*
 * Exercises EpubReader end to end on books built in memory through FakeBook and fakeSourceFactory,
 * or written as real zip archives that ZipByteSource reads. Small byte builders assemble package
 * documents, manifest items, itemrefs, chapters and encryption records, so each case states
 * exactly the markup a reader meets. Each slot builds a book, opens it with open or loadMetadata,
 * then checks titles, chunk ids, text, styles, error strings and how often each entry was read.
 * The temporary directory and the zipBook path are set once in initTestCase and reused by every
 * archive case, which overwrite that one file in turn.
 */
#include "css/ColourScheme.h"
#include "formats/BookMemoryBudget.h"
#include "formats/EmbeddedFonts.h"
#include "formats/EpubReader.h"
#include "formats/SfntFont.h"
#include "images/ImageUrl.h"
#include "ReaderTestSupport.h"
#include "sources/ZipByteSource.h"
#include "TestEpub.h"
#include "TestFonts.h"
#include "TestZip.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>

using namespace ReaderTestSupport;

namespace {

// Every in-memory book is opened under this path; its base name "Some Book" is the title expected
// when the metadata names none, and image URLs are built against it.
const QString bookPath = QStringLiteral("/books/Some Book.epub");
// The reader looks here first for the package path; openErrors leaves this entry out to get the
// "Missing or invalid" message.
const QString containerName = QStringLiteral("META-INF/container.xml");

QByteArray package(const QByteArray& metadata, const QByteArray& manifest, const QByteArray& spine,
                   const QByteArray& packageAttributes = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
           "version=\"3.0\" unique-identifier=\"uid\"" + packageAttributes
        + "><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        + metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>";
}

// The media type defaults to XHTML, so a bare item(id, href) is a spine chapter; the properties
// attribute is left out altogether when empty rather than written empty. item("cv", "cover.jpg",
// "image/jpeg", "cover-image") gives the properties="cover-image" that marks a cover.
QByteArray item(const QByteArray& id, const QByteArray& href, const QByteArray& mediaType = "application/xhtml+xml",
                const QByteArray& properties = QByteArray())
{
    return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + mediaType + "\""
        + (properties.isEmpty() ? QByteArray() : " properties=\"" + properties + "\"") + "/>";
}

// Adds the fallback attribute by replacing "/>", which assumes the argument is a single item as
// item writes it, ending in its only "/>"; a concatenation of several items would get the
// attribute on each.
QByteArray withFallback(const QByteArray& item, const QByteArray& fallback)
{
    return QByteArray(item).replace("/>", " fallback=\"" + fallback + "\"/>");
}

// An idref that names no manifest item, as "unknown" in spineOfRootPackage, is written the same
// way; the reader has to cope with it.
QByteArray itemref(const QByteArray& idref)
{
    return "<itemref idref=\"" + idref + "\"/>";
}

// The title is fixed as "t"; head is where tests place link and style elements. Body text is
// inserted unescaped, so entities such as &nbsp; and &mdash; reach the reader exactly as written.
QByteArray xhtml(const QByteArray& body, const QByteArray& head = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title>" + head + "</head><body>" + body
        + "</body></html>";
}

// A book with its package document at OEBPS/content.opf.
std::shared_ptr<FakeBook> makeBook(const QByteArray& opf)
{
    // The container points at OEBPS/content.opf, so manifest hrefs resolve against OEBPS/ and
    // chapters must be inserted under that prefix: item "c1.xhtml" is read from entry
    // "OEBPS/c1.xhtml".
    auto book = std::make_shared<FakeBook>();
    book->entries.insert(containerName, TestEpub::container("OEBPS/content.opf"));
    book->entries.insert(QStringLiteral("OEBPS/content.opf"), opf);
    return book;
}

// An empty entry maps to an empty string, so rows marked "no cover" compare equal to an empty
// coverImageUrl. Otherwise the URL is built with scheme "epub" and bookPath, the same form the
// reader gives image runs, so spine picture checks use it too.
QString coverUrl(const QString& entry)
{
    return entry.isEmpty() ? QString() : ImageUrl::build(QStringLiteral("epub"), entry, bookPath);
}

// Everything a chunk holds that a reader decides: ids, block kinds and boxes, run kinds, texts,
// styles and image URLs, weights. Two chunk lists are the same when their descriptions are.
QList<BlockItem> textParagraphs(const QList<ContentChunk>& chunks)
{
    // Keeps only paragraph blocks that hold at least one run, across all chunks in order; empty
    // paragraphs are skipped, so tests can index the visible paragraphs directly, as paragraphs[2]
    // for the third one.
    QList<BlockItem> paragraphs;
    for (const ContentChunk& chunk : chunks) {
        for (const BlockItem& block : chunk.blocks) {
            if (block.kind == BlockItem::Paragraph && !block.runs.isEmpty())
                paragraphs.append(block);
        }
    }
    return paragraphs;
}

// Flattens chunks into one line per chunk, per block and per run. manyDocumentsOpenAsOneByOne
// compares these lists whole, so any difference in ids, weights, boxes, indents, styles, texts or
// URLs fails it; packagesAsPublishersMakeThem joins them and searches for fragments.
QStringList describe(const QList<ContentChunk>& chunks)
{
    QStringList lines;
    // Writes a style as "families/size/weight/italic/colour/link". The slashes let rows match a
    // fragment: "/16/700/" is a bold run at the default 16, and "/700/" is bold at any size. A run
    // of weight 400 gives "/16/400/" and never matches the bold fragment.
    const auto styleOf = [](const TextStyle& style) {
        return QStringLiteral("%1/%2/%3/%4/%5/%6")
            .arg(style.families.join(u','))
            .arg(style.size)
            .arg(style.weight)
            .arg(style.italic)
            .arg(style.colour.name())
            .arg(style.link);
    };
    for (const ContentChunk& chunk : chunks) {
        // The count of reopened containers is part of the line, so a chunk that starts inside a
        // container must reopen the same ones whether its document is read alone or within the
        // whole book.
        lines << QStringLiteral("chunk %1 weight %2 reopened %3").arg(chunk.id).arg(chunk.weight).arg(chunk.reopenedContainers);
        for (const BlockItem& block : chunk.blocks) {
            lines << QStringLiteral(" block %1 margins %2,%3 align %4 indent %5 %6")
                         .arg(block.kind)
                         .arg(block.box.marginTop)
                         .arg(block.box.marginLeft)
                         .arg(int(block.align))
                         .arg(block.indent)
                         .arg(styleOf(block.style));
            // The text sits in brackets so a row can match a whole run: "[Shown instead.]" only
            // matches a run that is exactly that text, and "[XML]" only the single word the
            // non-XML chapter sets in bold.
            for (const InlineRun& run : block.runs)
                lines << QStringLiteral("  run %1 [%2] %3 %4").arg(run.kind).arg(run.text, styleOf(run.style), run.url);
        }
    }
    return lines;
}

using EntryBytes = QHash<QString, QByteArray>; // by entry name

// The first family of the run holding text, empty when it names none or there is no such run.
QString firstFamily(const QList<ContentChunk>& chunks, const QString& text)
{
    // Walks runs in document order and returns at the first whose text contains the given
    // substring, so searched texts must be unique in the book. value(0) gives an empty string for
    // a run with no families, which is how the "Plain" paragraph shows it has no book font.
    for (const ContentChunk& chunk : chunks) {
        for (const BlockItem& block : chunk.blocks) {
            for (const InlineRun& run : block.runs) {
                if (run.text.contains(text))
                    return run.style.families.value(0);
            }
        }
    }
    return QString();
}

// What a publisher's tool does to a font: its first `length` bytes XORed with the key, repeated.
QByteArray obfuscated(QByteArray font, const QByteArray& key, int length)
{
    // Only min(length, size) bytes are touched, so a font shorter than the length is covered whole
    // without reading past its end. The key index wraps with i % key.size(): a 20-byte key over
    // 1040 bytes is applied 52 times, a 16-byte key over 1024 bytes 64 times. XOR undoes itself,
    // so a reader applying the same key restores the font.
    for (int i = 0; i < qMin(length, int(font.size())); ++i)
        font[i] = char(font[i] ^ key[i % key.size()]);
    return font;
}

// One EncryptedData names the algorithm URI and the entry it covers; uri is a path from the root
// of the book, such as "OEBPS/fonts/f.otf", not from the package's folder.
QByteArray encryption(const QByteArray& algorithm, const QByteArray& uri)
{
    return "<?xml version=\"1.0\"?>\n<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
           "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod Algorithm=\""
        + algorithm + "\"/><enc:CipherData><enc:CipherReference URI=\"" + uri
        + "\"/></enc:CipherData></enc:EncryptedData></encryption>";
}

} // namespace

// Each private slot is one QTest case; a slot ending in _data fills the rows for the slot of the
// same name, and initTestCase runs once before any of them.
class TestEpubReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Set inside dir, so the archive goes away with the temporary directory. The data function of
    // packagesAsPublishersMakeThem builds an image URL from it, which works because initTestCase
    // has already run when data functions are called.
    QString zipBook; // the book file of the cases written as real archives

private Q_SLOTS:
    void initTestCase();
    void openErrors_data();
    void openErrors();
    void metadata_data();
    void metadata();
    void metadataDirectionOfPackageAndElement_data();
    void metadataDirectionOfPackageAndElement();
    void cover_data();
    void cover();
    void spineOfRootPackage();
    void spineOfNestedPackage();
    void malformedPackageKeepsWhatWasRead();
    void chapterThatIsNotXmlKeepsItsText();
    void tagSoupChapterKeepsItsStyles();
    void importsComeFirstAndCyclesEnd();
    void importsClimbNoHigherThanTheRoot();
    void bookWithoutContentHasOneEmptyChunk();
    void styleSheetsAreReadOnceAndCascadeInOrder();
    void darkSchemeRulesFollowTheApplicationsScheme();
    void manyDocumentsOpenAsOneByOne();
    void largeChaptersTakeTurnsWithinTheBudgets();
    void fontsAreReadOnlyByAFullOpen();
    void reopenClearsThePreviousBook();
    void inlineSpacesAndEntitiesSurvive_data();
    void inlineSpacesAndEntitiesSurvive();
    void picturesInTheSpineShowAsImages();
    void packagesAsPublishersMakeThem_data();
    void packagesAsPublishersMakeThem();
    void obfuscatedFontsRegisterInTheClear_data();
    void obfuscatedFontsRegisterInTheClear();
    void chapterDeclaredTooLargeFailsTheBook();
    void unreadableBooksSayWhy_data();
    void unreadableBooksSayWhy();
    void documentListedManyTimesIsReadOnce();
    void bookFontsAnswerToTheirRulesAndStayInTheBook();
};

// If the temporary directory cannot be made, failing here stops the whole run instead of letting
// every archive case fail on its own.
void TestEpubReader::initTestCase()
{
    QVERIFY(dir.isValid());
    zipBook = dir.filePath(QStringLiteral("book.epub"));
}

// Each row breaks one step before any chapter: the source refuses to open, the container is
// missing, names no rootfile, names an empty path or is not XML, or it names a package that is
// never inserted.
void TestEpubReader::openErrors_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("container"); // empty: no entry
    QTest::addColumn<QString>("error");

    const QByteArray good = TestEpub::container("OEBPS/content.opf");
    QTest::newRow("source does not open") << false << good << "Cannot open EPUB file: " + bookPath;
    QTest::newRow("no container") << true << QByteArray() << "Missing or invalid META-INF/container.xml";
    QTest::newRow("container without rootfile")
        << true << QByteArray("<container><rootfiles/></container>")
        << "Could not find OPF rootfile path in container.xml";
    QTest::newRow("rootfile with empty path") << true << TestEpub::container("")
                                              << "Could not find OPF rootfile path in container.xml";
    QTest::newRow("container not XML") << true << QByteArray("<<< not xml")
                                       << "Could not find OPF rootfile path in container.xml";
    QTest::newRow("package document missing") << true << good << "Cannot read OPF file: OEBPS/content.opf";
}

void TestEpubReader::openErrors()
{
    QFETCH(bool, opens);
    QFETCH(QByteArray, container);
    QFETCH(QString, error);

    // The book holds at most the container, so every row fails before a chapter could be read.
    auto book = std::make_shared<FakeBook>();
    book->openSucceeds = opens;
    if (!container.isEmpty())
        book->entries.insert(containerName, container);

    // A failed open must leave no chunks behind and keep the error string for the caller to show.
    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(!reader.open(bookPath));
    QCOMPARE(reader.errorString(), error);
    QVERIFY(reader.chunks().isEmpty());
    // loadMetadata fails with the same message as open, so both entry points share the checks up
    // to the package.
    QVERIFY(!reader.loadMetadata(bookPath));
    QCOMPARE(reader.errorString(), error);

    // A default-constructed SourceFactory gives the reader no source at all; it reports the same
    // message as a source that fails to open.
    EpubReader withoutSource(SourceFactory(), QStringLiteral("epub"));
    QVERIFY(!withoutSource.open(bookPath));
    QCOMPARE(withoutSource.errorString(), "Cannot open EPUB file: " + bookPath);
}

// Titles and creators are trimmed and the first non-empty one wins; a missing title falls back to
// the base name of bookPath while a missing author stays empty. Only dc elements, or elements in
// no namespace, count: a <title> in the package's default namespace is ignored.
void TestEpubReader::metadata_data()
{
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");

    // Surrounding spaces in " Moby-Dick " are trimmed away from the title.
    QTest::newRow("title and creator") << QByteArray("<dc:title> Moby-Dick </dc:title><dc:creator>Herman Melville</dc:creator>")
                                       << "Moby-Dick" << "Herman Melville";
    QTest::newRow("first title empty")
        << QByteArray("<dc:title>  </dc:title><dc:title>Second</dc:title>") << "Second" << "";
    QTest::newRow("first non-empty creator")
        << QByteArray("<dc:creator> </dc:creator><dc:creator>A</dc:creator><dc:creator>B</dc:creator>")
        << "Some Book" << "A";
    QTest::newRow("no title: file name") << QByteArray() << "Some Book" << "";
    QTest::newRow("title in the package namespace is not a title")
        << QByteArray("<title>Wrong</title>") << "Some Book" << "";
    QTest::newRow("title in no namespace") << QByteArray("<title xmlns=\"\">Bare</title>") << "Bare" << "";
    // A stated direction that the first letter does not give leads the text as a mark.
    const QString hebrew = QStringLiteral("\u05E1\u05E4\u05E8");
    // U+200F and U+200E are the right-to-left and left-to-right marks that the rows expect in
    // front of a value whose stated direction differs from that of its first strong letter.
    const QString rlm = QStringLiteral("\u200F"), lrm = QStringLiteral("\u200E");
    // The title's first strong letter is the Latin C, yet dir is rtl, so a right-to-left mark
    // leads it; the creator starts with a Hebrew letter, so the same rtl needs no mark.
    QTest::newRow("dir rtl on a title starting in Latin")
        << QStringLiteral("<dc:title dir=\"rtl\">CSS 3 %1!</dc:title><dc:creator dir=\"rtl\">%1</dc:creator>").arg(hebrew).toUtf8()
        << rlm + QStringLiteral("CSS 3 %1!").arg(hebrew) << hebrew;
    // The opposite case: the creator starts with a Hebrew letter but dir is ltr, so a
    // left-to-right mark leads it, while the title without dir is left alone.
    QTest::newRow("dir ltr on a creator starting in Hebrew")
        << QStringLiteral("<dc:title>T</dc:title><dc:creator dir=\"ltr\">%1 Smith</dc:creator>").arg(hebrew).toUtf8()
        << "T" << lrm + QStringLiteral("%1 Smith").arg(hebrew);
    // No dir anywhere, but dc:language he: the title, Latin first and holding Hebrew, gets the
    // right-to-left mark, while the all-Latin creator is left unmarked.
    QTest::newRow("book language, a title holding Hebrew")
        << QStringLiteral("<dc:title>CSS %1</dc:title><dc:creator>Ann Lee</dc:creator><dc:language>he</dc:language>").arg(hebrew).toUtf8()
        << rlm + QStringLiteral("CSS %1").arg(hebrew) << "Ann Lee";
    // The title's own xml:lang en outranks the book language he, so the same mixed title gets no
    // mark.
    QTest::newRow("the element's own language")
        << QStringLiteral("<dc:language>he</dc:language><dc:title xml:lang=\"en\">CSS %1</dc:title>").arg(hebrew).toUtf8()
        << QStringLiteral("CSS %1").arg(hebrew) << "";
    // With neither a dir nor a language, nothing is marked even though the text holds Hebrew.
    QTest::newRow("no stated direction") << QStringLiteral("<dc:title>CSS %1</dc:title>").arg(hebrew).toUtf8()
                                         << QStringLiteral("CSS %1").arg(hebrew) << "";
}

void TestEpubReader::metadata()
{
    QFETCH(QByteArray, metadata);
    QFETCH(QString, title);
    QFETCH(QString, author);

    // One readable chapter keeps open valid, so the same book can be checked by loadMetadata and
    // then by a full open.
    auto book = makeBook(package(metadata, item("c1", "c1.xhtml"), itemref("c1")));
    book->entries.insert(QStringLiteral("OEBPS/c1.xhtml"), xhtml("<p>Call me Ishmael.</p>"));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    // loadMetadata reads only the package: no chunks are built, no content hash is computed and
    // the chapter's read count stays at zero.
    QVERIFY(reader.loadMetadata(bookPath));
    QCOMPARE(reader.title(), title);
    QCOMPARE(reader.author(), author);
    QCOMPARE(reader.filePath(), bookPath);
    QCOMPARE(reader.contentKind(), int(ContentKind::Text));
    QVERIFY(reader.chunks().isEmpty());
    QVERIFY(reader.contentHash().isEmpty());
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/c1.xhtml")), 0);

    // A full open afterwards keeps the same title and author and sets contentHash to the hash the
    // fake book reports.
    QVERIFY(reader.open(bookPath));
    QCOMPARE(reader.title(), title);
    QCOMPARE(reader.author(), author);
    QCOMPARE(reader.contentHash(), book->hash);
}

// An element's own dir, else the package's, else the language; "auto" is the first strong letter.
// The rows named after W3C EPUB reading-system tests read as those tests expect.
void TestEpubReader::metadataDirectionOfPackageAndElement_data()
{
    QTest::addColumn<QByteArray>("packageAttributes");
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");

    const QString arabic = QStringLiteral("\u0645\u063A\u0627\u0645\u0631\u0629");
    const QString hebrew = QStringLiteral("\u05D4\u05E8\u05E4\u05EA\u05E7\u05D4");
    const QString rlm = QStringLiteral("\u200F"), lrm = QStringLiteral("\u200E");
    // Starts in Latin and goes on in Arabic, so its first strong letter is left to right whatever
    // language the element states.
    const QString latinFirst = QStringLiteral("CSS: %1!").arg(arabic);
    const auto title = [](const QString& attributes, const QString& text) {
        return QStringLiteral("<dc:title %1>%2</dc:title>").arg(attributes, text).toUtf8();
    };

    // dir auto on the title reads the Latin first letter, so the title gets no mark despite the
    // package's rtl; the creator has no dir and takes rtl from the package, and being Latin it
    // gets a right-to-left mark.
    QTest::newRow("pkg-dir-auto_root-rtl: auto on the title outweighs the package")
        << QByteArray(" xml:lang=\"en\" dir=\"rtl\"")
        << "<dc:creator>Ivan Herman</dc:creator><dc:language>en</dc:language>"
               + title(QStringLiteral("xml:lang=\"ar\" dir=\"auto\""), latinFirst)
        << latinFirst << rlm + QStringLiteral("Ivan Herman");
    // The package states no dir and both the title's xml:lang and the book language are ar, yet
    // auto still reads the Latin first letter and leaves the title unmarked; no creator is given,
    // so the author is empty.
    QTest::newRow("pkg-dir-auto_root-unset: auto outweighs the title's language")
        << QByteArray(" xml:lang=\"en\"")
        << "<dc:language>ar</dc:language>" + title(QStringLiteral("xml:lang=\"ar\" dir=\"auto\""), latinFirst)
        << latinFirst << QString();
    // auto on Hebrew-first text yields right to left, which agrees with its first letter, so no
    // mark is added although the package says ltr.
    QTest::newRow("auto on a title that starts right to left")
        << QByteArray(" dir=\"ltr\"") << title(QStringLiteral("dir=\"auto\""), hebrew + QStringLiteral(" CSS"))
        << hebrew + QStringLiteral(" CSS") << QString();
    // Neither element states a dir, so the package's rtl applies to both, and both Latin-first
    // values are marked.
    QTest::newRow("pkg-dir_unset-root-rtl: the package's dir on title and creator")
        << QByteArray(" xml:lang=\"ar\" dir=\"rtl\"")
        << "<dc:creator>Ivan Herman</dc:creator>" + title(QStringLiteral("xml:lang=\"ar\""), latinFirst)
        << rlm + latinFirst << rlm + QStringLiteral("Ivan Herman");
    // The title's rtl beats the package's ltr and its text starts in Latin, so it is marked; the
    // creator falls back to the package's ltr and, being Latin first, gets none.
    QTest::newRow("pkg-dir_rtl-006: the title's dir outweighs the package's")
        << QByteArray(" xml:lang=\"en\" dir=\"ltr\"")
        << "<dc:creator>Ivan Herman</dc:creator>"
               + title(QStringLiteral("dir=\"rtl\" xml:lang=\"he\""), QStringLiteral("CSS: %1!").arg(hebrew))
        << rlm + QStringLiteral("CSS: %1!").arg(hebrew) << QStringLiteral("Ivan Herman");
    // Only the creator carries rtl, so only its Latin text is marked; the title under a package
    // with no dir is left as written.
    QTest::newRow("pkg-dir_creator-rtl: dir on the creator")
        << QByteArray(" xml:lang=\"en\"")
        << QByteArray("<dc:creator dir=\"rtl\">Dave Cramer</dc:creator><dc:title>'dir=rtl' on the creator</dc:title>")
        << QStringLiteral("'dir=rtl' on the creator") << rlm + QStringLiteral("Dave Cramer");
    // The upper-case value "LTR" still counts, and the package's ltr outranks the book language
    // he, so the Hebrew-first title gets a left-to-right mark.
    QTest::newRow("the package's ltr outweighs a right-to-left language")
        << QByteArray(" dir=\"LTR\"") << "<dc:language>he</dc:language>" + title(QString(), hebrew + QStringLiteral(" CSS"))
        << lrm + hebrew + QStringLiteral(" CSS") << QString();
    // The unknown value "sideways" is ignored, leaving the package's rtl in force, which marks the
    // Latin title.
    QTest::newRow("a dir of no meaning leaves the package's")
        << QByteArray(" dir=\"rtl\"") << title(QStringLiteral("dir=\"sideways\""), QStringLiteral("Moby-Dick"))
        << rlm + QStringLiteral("Moby-Dick") << QString();
}

void TestEpubReader::metadataDirectionOfPackageAndElement()
{
    QFETCH(QByteArray, packageAttributes);
    QFETCH(QByteArray, metadata);
    QFETCH(QString, title);
    QFETCH(QString, author);

    // packageAttributes lands in the package start tag, where the reader looks for the book-wide
    // dir and xml:lang.
    auto book = makeBook(package(metadata, item("c1", "c1.xhtml"), itemref("c1"), packageAttributes));
    book->entries.insert(QStringLiteral("OEBPS/c1.xhtml"), xhtml("<p>Call me Ishmael.</p>"));
    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.loadMetadata(bookPath));
    QCOMPARE(reader.title(), title);
    QCOMPARE(reader.author(), author);
}

// A cover-image property and a cover meta both name a cover, the later in document order winning.
// Without either, an image item whose id contains "cover" in any case is guessed; an XHTML page is
// never guessed.
void TestEpubReader::cover_data()
{
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("coverEntry"); // empty: no cover

    // The meta names a, then item b carries the cover-image property; b stands later, so it is the
    // cover.
    QTest::newRow("cover-image after a meta: the later wins")
        << QByteArray("<meta name=\"cover\" content=\"a\"/>")
        << (item("a", "a.jpg", "image/jpeg") + item("b", "images/b.jpg", "image/jpeg", "cover-image"))
        << "OEBPS/images/b.jpg";
    // The item's id contains "cover", which the "guessed by id" row shows is enough without a
    // meta; here a cover meta is present and names nothing, and the result is no cover at all
    // rather than a guess.
    QTest::newRow("meta naming no item: no cover")
        << QByteArray("<meta name=\"cover\" content=\"nothing\"/>") << item("cover-image", "c.jpg", "image/jpeg")
        << "";
    // Swapped attributes, name holding the item id and content the word cover, are accepted as
    // well.
    QTest::newRow("meta with name and content swapped")
        << QByteArray("<meta name=\"img1\" content=\"cover\"/>") << item("img1", "i.png", "image/png") << "OEBPS/i.png";
    // A cover named by a meta is taken whatever its media type, even an XHTML page, unlike the id
    // guess.
    QTest::newRow("meta cover of any media type")
        << QByteArray("<meta name=\"cover\" content=\"page\"/>") << item("page", "cover.xhtml") << "OEBPS/cover.xhtml";
    // The guessed item's href is resolved against OEBPS/ like any other, giving
    // "OEBPS/art/front.jpg".
    QTest::newRow("guessed by id ignoring case")
        << QByteArray() << (item("text", "t.xhtml") + item("MyCOVER", "art/front.jpg", "image/jpeg"))
        << "OEBPS/art/front.jpg";
    QTest::newRow("an xhtml page is never guessed") << QByteArray() << item("cover", "cover.xhtml") << "";
    QTest::newRow("no cover at all") << QByteArray() << item("pic", "p.jpg", "image/jpeg") << "";
}

void TestEpubReader::cover()
{
    QFETCH(QByteArray, metadata);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, coverEntry);

    // An empty spine is enough here, since loadMetadata reads the package only.
    auto book = makeBook(package(metadata, manifest, QByteArray()));
    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.loadMetadata(bookPath));
    QCOMPARE(reader.coverImageUrl(), coverUrl(coverEntry));
}

void TestEpubReader::spineOfRootPackage()
{
    // The package sits at the archive root, so hrefs resolve with no folder in front.
    auto book = std::make_shared<FakeBook>();
    book->entries.insert(containerName, TestEpub::container("content.opf"));
    // The spine lists late first, an idref no item has, an item whose file is absent, and c2 whose
    // href is percent-encoded. An extra itemref for late is also slipped into the manifest ahead
    // of its item.
    book->entries.insert(QStringLiteral("content.opf"),
                         package("<dc:title>Root</dc:title>",
                                 item("c1", "ch1.xhtml") + item("c2", "a%20b.xhtml") + item("gone", "gone.xhtml")
                                     + item("late", "late.xhtml"),
                                 itemref("late") + itemref("c1") + itemref("unknown") + itemref("gone") + itemref("c2"))
                             .replace("<manifest>", "<manifest>" + itemref("late")));
    book->entries.insert(QStringLiteral("ch1.xhtml"), xhtml("<p>First chapter.</p>"));
    // The manifest's "a%20b.xhtml" is decoded to this entry name with a real space.
    book->entries.insert(QStringLiteral("a b.xhtml"), xhtml("<p>Second chapter.</p>"));
    book->entries.insert(QStringLiteral("late.xhtml"), xhtml("<p>Late chapter.</p>"));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    // "late" is in the spine once: the itemref standing before its item is dropped, the later one counts.
    QCOMPARE(chunkIds(reader.chunks()), (QStringList{"late.xhtml", "ch1.xhtml", "a b.xhtml"}));
    // The absent chapter is asked for exactly once and then dropped from the chunk ids without
    // failing the open.
    QCOMPARE(book->reads.value(QStringLiteral("gone.xhtml")), 1);
    const QString text = chunkText(reader.chunks());
    QVERIFY(text.contains(QLatin1String("First chapter.")));
    QVERIFY(text.indexOf(QLatin1String("First")) < text.indexOf(QLatin1String("Second")));
}

void TestEpubReader::spineOfNestedPackage()
{
    // Hrefs resolve against OEBPS/: "../Text/x.xhtml" climbs out to Text/x.xhtml, and the "./" in
    // "sub/./y.xhtml" is dropped. Chunk ids are these resolved entry names.
    auto book = makeBook(package(QByteArray(), item("c1", "../Text/x.xhtml") + item("c2", "sub/./y.xhtml"),
                                 itemref("c1") + itemref("c2")));
    book->entries.insert(QStringLiteral("Text/x.xhtml"), xhtml("<p>X</p>"));
    book->entries.insert(QStringLiteral("OEBPS/sub/y.xhtml"), xhtml("<p>Y</p>"));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    QCOMPARE(chunkIds(reader.chunks()), (QStringList{"Text/x.xhtml", "OEBPS/sub/y.xhtml"}));
}

void TestEpubReader::malformedPackageKeepsWhatWasRead()
{
    // The package stops in the middle of an itemref tag. Everything parsed before the break, the
    // title, the manifest and the first itemref, is kept, and open succeeds with no error string.
    auto book = makeBook("<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
                         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Cut</dc:title></metadata>"
                         "<manifest>" + item("c1", "c1.xhtml") + "</manifest><spine>" + itemref("c1") + "<itemref idref=");
    book->entries.insert(QStringLiteral("OEBPS/c1.xhtml"), xhtml("<p>Still here.</p>"));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    QCOMPARE(reader.errorString(), QString());
    QCOMPARE(reader.title(), QStringLiteral("Cut"));
    QVERIFY(chunkText(reader.chunks()).contains(QLatin1String("Still here.")));
}

void TestEpubReader::chapterThatIsNotXmlKeepsItsText()
{
    auto book = makeBook(package(QByteArray(), item("c1", "bad.xhtml") + item("c2", "good.xhtml"),
                                 itemref("c1") + itemref("c2")));
    // The mis-nested b and p and the unclosed br make this fail as XML; every word is still
    // extracted, and the chunk keeps its place before the good chapter.
    book->entries.insert(QStringLiteral("OEBPS/bad.xhtml"), "<html><body><p>One <b>two</p> three<br></body></html>");
    book->entries.insert(QStringLiteral("OEBPS/good.xhtml"), xhtml("<p>Fine.</p>"));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    QCOMPARE(chunkIds(reader.chunks()), (QStringList{"OEBPS/bad.xhtml", "OEBPS/good.xhtml"}));
    const QString text = chunkText(reader.chunks());
    for (const char* word : {"One", "two", "three", "Fine."})
        QVERIFY2(text.contains(QLatin1String(word)), word);
}

void TestEpubReader::tagSoupChapterKeepsItsStyles()
{
    // HTML as an old converter wrote it: unclosed br and img, unquoted attributes, upper-case
    // tags, a named entity XML does not know, an implied end of paragraph.
    const QByteArray soup = "<HTML><HEAD><LINK REL=stylesheet HREF=../css/soup.css></HEAD><BODY>"
                            "<H1 class=title>Chapter&nbsp;One</H1><P>First line<br>second <i>italic</i> line"
                            "<P class=note>A picture: <IMG SRC=../img/p.png WIDTH=120> &hellip; after it"
                            "</BODY></HTML>";
    // A .html href under the default XHTML media type; its link and image paths are relative to
    // OEBPS/text/.
    auto book = makeBook(package(QByteArray(), item("c1", "text/soup.html"), itemref("c1")));
    book->entries.insert(QStringLiteral("OEBPS/text/soup.html"), soup);
    // The sheet is found only through the unquoted HREF, and its rules only apply if upper-case
    // tags and unquoted class values are matched.
    book->entries.insert(QStringLiteral("OEBPS/css/soup.css"), "h1.title { font-size: 30px } p.note { color: #ff0000 }");

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    const QList<BlockItem> paragraphs = textParagraphs(reader.chunks());
    // Three paragraphs: the heading, the first P ended where the second P begins, and the note
    // running to the end of the body.
    QCOMPARE(paragraphs.size(), 3);
    const TextStyle heading = paragraphs[0].runs.first().style;
    // &nbsp;, which XML does not define, becomes U+00A0 rather than being dropped or kept as text.
    QCOMPARE(paragraphs[0].runs.first().text, QStringLiteral("Chapter\u00A0One"));
    // Size 30 comes from the h1.title rule; weight 700 comes from the heading itself, as no rule
    // sets it.
    QCOMPARE(heading.size, 30.0);
    QCOMPARE(heading.weight, 700);
    bool italic = false, lineBreak = false;
    // The unclosed br turns into a line separator inside a run, and the i element into an italic
    // run.
    for (const InlineRun& run : paragraphs[1].runs) {
        italic = italic || (run.kind == InlineRun::Text && run.text == u"italic" && run.style.italic);
        lineBreak = lineBreak || run.text.contains(QChar(kLineSeparator));
    }
    QVERIFY(italic);
    QVERIFY(lineBreak);
    const InlineRun* image = nullptr;
    for (const InlineRun& run : paragraphs[2].runs) {
        if (run.kind == InlineRun::Image)
            image = &run;
    }
    QVERIFY(image);
    // ../img/p.png resolves from OEBPS/text/ to OEBPS/img/p.png, and the unquoted WIDTH=120 gives
    // the run its width.
    QCOMPARE(image->url, ImageUrl::build(QStringLiteral("epub"), QStringLiteral("OEBPS/img/p.png"), bookPath));
    QCOMPARE(image->width, 120.0);
    // The note class colours the first run red, and &hellip; becomes U+2026 in the last run.
    QCOMPARE(paragraphs[2].runs.first().style.colour, QColor(Qt::red));
    QVERIFY(paragraphs[2].runs.last().text.contains(QStringLiteral("\u2026 after it")));
}

void TestEpubReader::importsComeFirstAndCyclesEnd()
{
    // main imports base (relative to main) and itself; base imports main back, and an absolute
    // path from the root of the book. The importing sheet's own rules come after its imports.
    const QByteArray head = "<link rel=\"stylesheet\" href=\"../css/main.css\"/>"
                            "<style>@import \"../css/inline.css\"; em { font-weight: bold }</style>";
    auto book = makeBook(package(QByteArray(), item("c1", "text/one.xhtml"), itemref("c1")));
    book->entries.insert(QStringLiteral("OEBPS/text/one.xhtml"), xhtml("<p>One <em>two</em></p>", head));
    // main.css imports base/base.css, relative to main's own folder, then itself, then print.css
    // for print media only. Its own p rule comes after those imports, so its blue beats base's
    // red.
    book->entries.insert(QStringLiteral("OEBPS/css/main.css"),
                         "@charset \"utf-8\"; @import url(\"base/base.css\"); @import 'main.css';"
                         "@import url(print.css) print; p { color: #0000ff }");
    // base.css imports main.css back, closing a cycle the reader must end, and takes root.css by a
    // path starting at the book root.
    book->entries.insert(QStringLiteral("OEBPS/css/base/base.css"),
                         "@import \"../main.css\"; @import \"/OEBPS/css/root.css\"; p { color: #ff0000; font-style: italic }");
    book->entries.insert(QStringLiteral("OEBPS/css/root.css"), "p { font-size: 20px }");
    book->entries.insert(QStringLiteral("OEBPS/css/print.css"), "p { font-size: 40px }");
    book->entries.insert(QStringLiteral("OEBPS/css/inline.css"), "em { font-weight: 300; font-size: 10px }");

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    // print.css is never read, since its print media does not apply; main.css is read once
    // although it is linked, imported by base and imported by itself.
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/css/print.css")), 0);
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/css/main.css")), 1);
    const QList<BlockItem> paragraphs = textParagraphs(reader.chunks());
    QCOMPARE(paragraphs.size(), 1);
    const QList<InlineRun> runs = paragraphs.first().runs;
    QCOMPARE(runs.size(), 2);
    // Blue from main beats base's red; italic comes from base and 20px from root.css, which
    // nothing later overrides.
    const TextStyle p = runs.first().style;
    QCOMPARE(p.colour, QColor(Qt::blue));
    QVERIFY(p.italic);
    QCOMPARE(p.size, 20.0);
    const TextStyle em = runs.last().style;
    // The style element imports inline.css (weight 300, 10px) before its own em rule: bold from
    // the later rule wins, while 10px, set only by the import, stays.
    QCOMPARE(em.weight, 700);
    QCOMPARE(em.size, 10.0);
}

// A reading system stops ".." at the root of the book, for the sheets a sheet or a style element
// imports as for chapters and images.
void TestEpubReader::importsClimbNoHigherThanTheRoot()
{
    // From OEBPS/, the style element's "../../inline.css" has one parent more than there are
    // folders; it stops at the root and finds inline.css there.
    const QByteArray head = "<link rel=\"stylesheet\" href=\"css/main.css\"/>"
                            "<style>@import \"../../inline.css\";</style>";
    auto book = makeBook(package(QByteArray(), item("c1", "one.xhtml"), itemref("c1")));
    book->entries.insert(QStringLiteral("OEBPS/one.xhtml"), xhtml("<p>One <em>two</em></p>", head));
    // From OEBPS/css/, four parents climb well past the root; the extra ones are dropped and
    // shared.css at the root is read.
    book->entries.insert(QStringLiteral("OEBPS/css/main.css"), "@import url(\"../../../../shared.css\");");
    book->entries.insert(QStringLiteral("shared.css"), "p { color: #0000ff }");
    book->entries.insert(QStringLiteral("inline.css"), "em { font-weight: bold }");

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    const QList<BlockItem> paragraphs = textParagraphs(reader.chunks());
    QCOMPARE(paragraphs.size(), 1);
    const QList<InlineRun> runs = paragraphs.first().runs;
    QCOMPARE(runs.size(), 2);
    // Blue from shared.css and bold from inline.css show both imports were found at the root.
    QCOMPARE(runs.first().style.colour, QColor(Qt::blue));
    QCOMPARE(runs.last().style.weight, 700);
}

void TestEpubReader::bookWithoutContentHasOneEmptyChunk()
{
    // The only chapter holds a paragraph of white space alone, so nothing visible is left.
    auto book = makeBook(package("<dc:title>Empty</dc:title>", item("c1", "empty.xhtml"), itemref("c1")));
    book->entries.insert(QStringLiteral("OEBPS/empty.xhtml"), xhtml("<div><p> </p></div>"));
    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));

    const QList<ContentChunk> chunks = reader.chunks();
    // Instead of no chunks the reader makes one chunk named after the book path, holding one empty
    // paragraph in the default style: 16 pixels, weight 400, no colour set.
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(chunks[0].id, bookPath);
    QCOMPARE(chunks[0].blocks.size(), 1);
    const BlockItem& block = chunks[0].blocks[0];
    QCOMPARE(block.kind, int(BlockItem::Paragraph));
    QVERIFY(block.runs.isEmpty());
    QCOMPARE(block.style.size, 16.0);
    QCOMPARE(block.style.weight, 400);
    QVERIFY(!block.style.colour.isValid());
}

void TestEpubReader::styleSheetsAreReadOnceAndCascadeInOrder()
{
    // The inline sheet stands before the link but still comes after it in the cascade.
    const QByteArray head = "<style>p { font-weight: bold }</style>"
                            "<link rel=\"StyleSheet\" href=\"../css/main.css\"/>"
                            "<link rel=\"stylesheet\" href=\"missing.css\"/>"
                            "<link rel=\"alternate stylesheet\" href=\"../css/alt.css\"/>";
    // Both chapters share the same head, so every sheet it names is asked for by two chapters.
    auto book = makeBook(package(QByteArray(), item("c1", "text/one.xhtml") + item("c2", "text/two.xhtml"),
                                 itemref("c1") + itemref("c2")));
    book->entries.insert(QStringLiteral("OEBPS/text/one.xhtml"), xhtml("<p>One</p>", head));
    book->entries.insert(QStringLiteral("OEBPS/text/two.xhtml"), xhtml("<p>Two</p>", head));
    book->entries.insert(QStringLiteral("OEBPS/css/main.css"), "p { font-weight: normal; font-style: italic }");
    book->entries.insert(QStringLiteral("OEBPS/css/alt.css"), "p { font-size: 40px }");

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    // main.css, linked by both chapters under rel "StyleSheet" in mixed case, is read once;
    // missing.css resolves to OEBPS/text/ and is tried again by each chapter; the alternate sheet
    // is never read.
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/css/main.css")), 1);
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/text/missing.css")), 2);
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/css/alt.css")), 0);

    int paragraphs = 0;
    const QList<ContentChunk> chunks = reader.chunks();
    for (const ContentChunk& chunk : chunks) {
        for (const BlockItem& block : chunk.blocks) {
            if (block.kind != BlockItem::Paragraph || block.runs.isEmpty())
                continue;
            ++paragraphs;
            const TextStyle& style = block.runs.first().style;
            // Bold from the style element wins over normal from main.css although the style stands
            // first in the head; italic comes from main, and the size stays below the alternate
            // sheet's 40.
            QCOMPARE(style.weight, 700);
            QVERIFY(style.italic);
            QVERIFY(style.size < 40);
        }
    }
    QCOMPARE(paragraphs, 2);
}

// A book's dark-scheme rules apply while the application prefers dark; the reader says that it
// asked, so the application knows to open it again when the scheme turns.
void TestEpubReader::darkSchemeRulesFollowTheApplicationsScheme()
{
    // Resets the global preference when the test returns, also through a failing QVERIFY, so later
    // tests run with the light scheme.
    struct Restore {
        ~Restore() { ColourScheme::setPrefersDark(false); }
    } restore;
    auto book = makeBook(package(QByteArray(), item("c1", "one.xhtml") + item("c2", "two.xhtml"),
                                 itemref("c1") + itemref("c2")));
    book->entries.insert(QStringLiteral("OEBPS/one.xhtml"), xhtml("<p>One</p>", "<link rel=\"stylesheet\" href=\"s.css\"/>"));
    book->entries.insert(QStringLiteral("OEBPS/two.xhtml"), xhtml("<p>Two</p>"));
    book->entries.insert(QStringLiteral("OEBPS/s.css"), "@media (prefers-color-scheme: dark) { p { font-style: italic } }");
    // A fresh reader per preference: italic appears only when dark is preferred, and
    // followsColourScheme is true in both passes, since the sheet holds a prefers-color-scheme
    // query whichever way it evaluates.
    for (const bool dark : {false, true}) {
        ColourScheme::setPrefersDark(dark);
        EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
        QVERIFY(reader.open(bookPath));
        QVERIFY(reader.followsColourScheme());
        const QList<BlockItem> blocks = reader.chunks().first().blocks;
        // Searches for the first block with runs, since the chunk may begin with blocks that hold
        // none.
        const auto paragraph = std::find_if(blocks.cbegin(), blocks.cend(),
                                            [](const BlockItem& block) { return !block.runs.isEmpty(); });
        QVERIFY(paragraph != blocks.cend());
        QCOMPARE(paragraph->runs.first().style.italic, dark);
    }
    // The fake book is shared, so replacing the sheet changes what the next reader sees; a query
    // that does not name the scheme leaves the reader not following it.
    book->entries.insert(QStringLiteral("OEBPS/s.css"), "@media screen { p { font-style: italic } }");
    EpubReader plain(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(plain.open(bookPath));
    QVERIFY(!plain.followsColourScheme());
}

void TestEpubReader::manyDocumentsOpenAsOneByOne()
{
    // Enough documents to keep every thread of the pool busy, sharing three sheets in different
    // combinations, with inline sheets, fonts, a chapter that is not XML and one that is missing.
    const int documents = 48;
    // The one manifest font holds text, not a font, so it is read but never registers in any
    // chapter that names it.
    QByteArray manifest = item("font", "fonts/f.otf", "font/otf");
    QList<QByteArray> spine;
    EntryBytes chapters; // and the entries they share
    for (int i = 0; i < documents; ++i) {
        const QByteArray id = "c" + QByteArray::number(i);
        // Odd chapters live in text/, so their links need "../" to reach css/, and their relative
        // missing.css resolves to a different entry than the even ones' does.
        const QByteArray href = (i % 2 ? "text/" : "") + id + ".xhtml";
        manifest += item(id, href);
        spine << itemref(id);
        QByteArray head;
        // Sheet choices depend on i modulo 3, 4, 5 and 6, so the 48 chapters link a.css, b.css,
        // the absent missing.css and an inline font face in many mixes.
        if (i % 3 != 1)
            head += QByteArray("<link rel=\"stylesheet\" href=\"") + (i % 2 ? "../" : "") + "css/a.css\"/>";
        if (i % 4 == 0)
            head += QByteArray("<link rel=\"stylesheet\" href=\"") + (i % 2 ? "../" : "") + "css/b.css\"/>";
        // i % 5 == 0 holds for ten values from 0 to 45, which is why ten failed reads of
        // missing.css are expected below.
        if (i % 5 == 0)
            head += "<link rel=\"stylesheet\" href=\"missing.css\"/>";
        // Eight chapters (i a multiple of 6, all even, so in OEBPS/) declare the face; fonts/f.otf
        // resolves to the manifest's font entry.
        if (i % 6 == 0)
            head += "<style>@font-face { font-family: F; src: url(fonts/f.otf) } h1 { color: #00ff00 }</style>";
        QByteArray body = "<h1>Chapter " + QByteArray::number(i) + "</h1>";
        // Chapter i gets 1 + i % 7 paragraphs, the p-th padded with 40·p letters; chapter 47 (47 %
        // 7 = 5) has six, the last being "Paragraph 5", the line checked below.
        for (int p = 0; p < 1 + i % 7; ++p)
            body += "<p class=\"x\">Paragraph " + QByteArray::number(p) + " of " + id
                + ", long enough to fill a chunk in a few of them: " + QByteArray(40 * p, 'w') + "</p>";
        // Every chapter ends in a blockquote holding an image, so container boxes and image runs
        // are compared as well.
        body += "<blockquote><p>A <em>quoted</em> line with <img src=\"../img/i.png\"/> an image.</p></blockquote>";
        chapters.insert(QStringLiteral("OEBPS/") + QString::fromLatin1(href), xhtml(body, head));
    }
    // c8 is replaced with markup that is not XML, and c11, odd and so under text/, is removed,
    // leaving its spine entry naming an absent file.
    chapters[QStringLiteral("OEBPS/c8.xhtml")] = "<html><body><p>Not <b>XML</p> at all<br></body></html>";
    chapters.remove(QStringLiteral("OEBPS/text/c11.xhtml"));
    // Both shared sheets are inserted once for all chapters; their reads are counted per open
    // below.
    chapters.insert(QStringLiteral("OEBPS/css/a.css"), "p { font-style: italic; margin-left: 3px } .x { text-indent: 1em }");
    chapters.insert(QStringLiteral("OEBPS/css/b.css"), "p { font-weight: bold } blockquote { margin: 10px 20px }");
    // Text, not a font, so registration fails wherever it is named.
    chapters.insert(QStringLiteral("OEBPS/fonts/f.otf"), "not really a font");

    // Each call makes a fresh FakeBook with its own read counters, so counts from one open do not
    // carry into the next.
    const auto bookWith = [&](const QList<QByteArray>& itemrefs) {
        auto book = makeBook(package(QByteArray(), manifest, itemrefs.join()));
        book->entries.insert(chapters);
        return book;
    };

    // The reference: every document opened as a book of its own.
    QList<ContentChunk> oneByOne;
    // Each chapter opened as a book of its own gives the reference; the readers share nothing, so
    // the whole-book opens below must match them whatever order the pool finishes chapters in.
    for (const QByteArray& ref : std::as_const(spine)) {
        EpubReader single(fakeSourceFactory(bookWith({ ref })), QStringLiteral("epub"));
        // A book of the missing chapter alone has nothing to read.
        QCOMPARE(single.open(bookPath), ref != itemref("c11"));
        // A failed single open adds no chunks, so the c11 book contributes nothing to the
        // reference.
        oneByOne += single.chunks();
    }
    const QStringList expected = describe(oneByOne);
    // Paragraph 5 exists only in the chapters with at least six paragraphs, and only c47 has that
    // id, so exactly one line matches.
    QCOMPARE(expected.filter(QStringLiteral("Paragraph 5 of c47")).size(), 1);
    // The chapter that is not XML is read as HTML: its bold survives.
    QCOMPARE(expected.filter(QStringLiteral("[XML]")).size(), 1);
    // The bold run of c8 carries weight 700 in its style fragment.
    QVERIFY(expected.filter(QStringLiteral("[XML]")).first().contains(QStringLiteral("/700/")));
    // c11 has no chunk, so no line names it.
    QVERIFY(expected.filter(QStringLiteral("c11")).isEmpty());

    // Races show only now and then: open the whole book several times.
    for (int round = 0; round < 5; ++round) {
        // A new book per round, so the read counts checked below belong to this open alone.
        auto book = bookWith(spine);
        EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
        QVERIFY(reader.open(bookPath));
        // The whole book's chunks must equal the concatenated single-document ones line for line,
        // so spine order, chunk splitting and styles cannot depend on which thread finished first.
        QCOMPARE(describe(reader.chunks()), expected);
        // Each shared sheet is read once per open however many chapters link it.
        QCOMPARE(book->reads.value(QStringLiteral("OEBPS/css/a.css")), 1);
        QCOMPARE(book->reads.value(QStringLiteral("OEBPS/css/b.css")), 1);
        // Tried again by each of the ten documents that link it.
        QCOMPARE(book->reads.value(QStringLiteral("OEBPS/missing.css")) + book->reads.value(QStringLiteral("OEBPS/text/missing.css")), 10);
        // Once for the manifest's font and all the @font-face rules naming it.
        QCOMPARE(book->reads.value(QStringLiteral("OEBPS/fonts/f.otf")), 1);
    }
}

void TestEpubReader::largeChaptersTakeTurnsWithinTheBudgets()
{
    // More large chapters than the pool has threads; the budget holds two of them at once.
    const int chapterCount = 24;
    // 24 chapters of 600 paragraphs each; chapterBytes keeps the size of the last chapter built,
    // one of the largest since its numbers have the most digits.
    const int paragraphs = 600;
    QByteArray manifest;
    QByteArray spine;
    // The package is inserted once the manifest and spine are complete, replacing the one makeBook
    // wrote.
    auto book = makeBook(QByteArray());
    qint64 chapterBytes = 0;
    for (int i = 0; i < chapterCount; ++i) {
        const QByteArray id = "c" + QByteArray::number(i);
        manifest += item(id, id + ".xhtml");
        spine += itemref(id);
        QByteArray body;
        for (int p = 0; p < paragraphs; ++p)
            body += "<p>Chapter " + QByteArray::number(i) + " paragraph " + QByteArray::number(p)
                + " with <em>some</em> words in it.</p>";
        const QByteArray chapter = xhtml(body);
        chapterBytes = chapter.size();
        book->entries.insert(QStringLiteral("OEBPS/") + QString::fromLatin1(id) + QStringLiteral(".xhtml"), chapter);
    }
    book->entries.insert(QStringLiteral("OEBPS/content.opf"), package(QByteArray(), manifest, spine));

    struct Case {
        qint64 budget;
        int mostTrees;
    };
    // A budget of two chapters' bytes may hold at most two trees at once. Half a chapter holds
    // none, yet the peak is one, so a chapter larger than the budget is still read, alone, rather
    // than refused.
    for (const Case& c : {Case{chapterBytes * 2, 2}, Case{chapterBytes / 2, 1}}) {
        EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
        reader.setChapterTreeBudget(c.budget);
        // The peak is a global counter, so it is reset before each open to keep one case from
        // seeing the other's peak.
        ChapterTreeBudget::resetPeak();
        QVERIFY(reader.open(bookPath));
        QVERIFY2(ChapterTreeBudget::peakTrees() <= c.mostTrees, qPrintable(QString::number(ChapterTreeBudget::peakTrees())));
        QCOMPARE(ChapterTreeBudget::peakTrees() >= 1, true);
        QCOMPARE(ChapterTreeBudget::liveTrees(), 0); // every tree is gone once its blocks are built
        const QList<BlockItem> paragraphsRead = textParagraphs(reader.chunks());
        QCOMPARE(paragraphsRead.size(), chapterCount * paragraphs);
        // The last paragraph of the last chapter splits at the em, so its first run ends just
        // before "some".
        QCOMPARE(paragraphsRead.last().runs.first().text, QStringLiteral("Chapter 23 paragraph 599 with "));
    }

    // A book whose text needs more than the memory budget is refused, not laid out; one whose
    // text, blocks and runs fit, with room for its chapters' trees, opens.
    qint64 weight = 0;
    qint64 items = 0;
    {
        // A full open with the default budget measures the book: the sum of chunk weights, and a
        // fixed cost for each block and each run.
        EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
        QVERIFY(reader.open(bookPath));
        for (const ContentChunk& chunk : reader.chunks()) {
            weight += chunk.weight;
            for (const BlockItem& block : chunk.blocks)
                items += BookCostMeter::kBytesPerBlock + block.runs.size() * BookCostMeter::kBytesPerRun;
        }
    }
    // room is what the laid-out book needs, the weight at kBytesPerCharacter plus the block and
    // run costs; the trees term below is added on top only for the budget that must open.
    const qint64 room = weight * BookMemoryBudget::kBytesPerCharacter + items;
    // Each thread may hold a chapter tree while it reads.
    const qint64 trees = chapterBytes * BookCostMeter::kBytesPerElement * (QThreadPool::globalInstance()->maxThreadCount() + 1);
    // The first budget adds room for every pool thread plus one to hold a chapter tree, and opens;
    // the second is one byte below what the text alone needs, so the book is refused with the
    // memory message and no chunks.
    for (const qint64 budget : {room + trees, weight * BookMemoryBudget::kBytesPerCharacter - 1}) {
        EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
        reader.setMemoryBudget(budget);
        const bool fits = budget >= room;
        if (!fits)
            expectMemoryRefusal(bookPath);
        QCOMPARE(reader.open(bookPath), fits);
        QCOMPARE(reader.errorString().isEmpty(), fits);
        QVERIFY(fits || isMemoryRefusal(reader.errorString(), bookPath));
        QCOMPARE(reader.chunks().isEmpty(), !fits);
    }
}

void TestEpubReader::fontsAreReadOnlyByAFullOpen()
{
    // The face URL's %20 must decode to the entry "b b.otf", reached from OEBPS/text/ by going up
    // to OEBPS/fonts/.
    const QByteArray head = "<style>@font-face { font-family: B; src: url(../fonts/b%20b.otf) }</style>";
    // Two manifest fonts, one under font/ttf and one under an OpenType media type; c.otf is never
    // inserted, yet the attempt to read it still counts once.
    auto book = makeBook(package(QByteArray(),
                                 item("f", "fonts/a.ttf", "font/ttf") + item("g", "fonts/c.otf", "application/vnd.ms-opentype")
                                     + item("c1", "text/one.xhtml") + item("c2", "text/two.xhtml"),
                                 itemref("c1") + itemref("c2")));
    book->entries.insert(QStringLiteral("OEBPS/text/one.xhtml"), xhtml("<p>One</p>", head));
    book->entries.insert(QStringLiteral("OEBPS/text/two.xhtml"), xhtml("<p>Two</p>", head));
    book->entries.insert(QStringLiteral("OEBPS/fonts/a.ttf"), "not really a font");

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.loadMetadata(bookPath));
    // loadMetadata reads neither font and computes no hash; both wait for a full open.
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/fonts/a.ttf")), 0);
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/fonts/c.otf")), 0);
    QVERIFY(reader.contentHash().isEmpty());

    QVERIFY(reader.open(bookPath));
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/fonts/a.ttf")), 1);
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/fonts/c.otf")), 1);
    // Declared by both chapters, read once per open.
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/fonts/b b.otf")), 1);
    // The hash is set only after the full open.
    QCOMPARE(reader.contentHash(), book->hash);
}

void TestEpubReader::reopenClearsThePreviousBook()
{
    // The first book has an author, a cover and the language he; each must be gone after the
    // second book is opened.
    auto first = makeBook(package("<dc:title>First</dc:title><dc:creator>Someone</dc:creator><dc:language>he</dc:language>",
                                  item("c1", "c1.xhtml") + item("cv", "cover.jpg", "image/jpeg", "cover-image"),
                                  itemref("c1")));
    first->entries.insert(QStringLiteral("OEBPS/c1.xhtml"), xhtml("<p>First text</p>"));
    // Hebrew in a title of no stated language: the first book's language does not mark it.
    const QString secondTitle = QStringLiteral("Second \u05E1\u05E4\u05E8");
    auto second = makeBook(package("<dc:title>" + secondTitle.toUtf8() + "</dc:title>", item("c2", "c2.xhtml"),
                                   itemref("c2")));
    second->entries.insert(QStringLiteral("OEBPS/c2.xhtml"), xhtml("<p>Second text</p>"));
    auto broken = std::make_shared<FakeBook>();

    std::shared_ptr<FakeBook> current = first;
    // The factory captures current by reference, so switching it between opens makes the same
    // reader read another book.
    EpubReader reader([&current]() -> std::unique_ptr<IByteSource> { return std::make_unique<FakeByteSource>(current); },
                      QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    QVERIFY(!reader.coverImageUrl().isEmpty());

    current = second;
    QVERIFY(reader.open(bookPath));
    QCOMPARE(reader.title(), secondTitle);
    // The second book has no creator and no cover, so neither may linger from the first.
    QCOMPARE(reader.author(), QString());
    QCOMPARE(reader.coverImageUrl(), QString());
    QVERIFY(!chunkText(reader.chunks()).contains(QLatin1String("First text")));

    current = broken;
    // An empty FakeBook fails to open; title, file path and chunks are all cleared rather than
    // left from the second book.
    QVERIFY(!reader.open(bookPath));
    QCOMPARE(reader.title(), QString());
    QCOMPARE(reader.filePath(), QString());
    QVERIFY(reader.chunks().isEmpty());
}

// White space collapses as a browser collapses it: a line end of the source between two Chinese
// or Japanese characters (or beside a zero-width space) vanishes, elsewhere it is one blank.
void TestEpubReader::inlineSpacesAndEntitiesSurvive_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("text");
    // &nbsp; and &mdash; become their characters, and the space between the em and b elements is
    // kept as one blank.
    QTest::newRow("spaces and entities") << QByteArray("<em>one</em> <b>two</b>&nbsp;three&mdash;four")
                                         << QStringLiteral("one two\u00a0three\u2014four");
    // The line feed and the two spaces of indentation form one run of white space, and both
    // neighbours are Han, so the whole run is removed.
    QTest::newRow("line end between Chinese characters") << QByteArray("\xE8\x83\xBD\xE6\x8B\x9B\n  \xE9\x99\x8D\xE7\xBA\xB3")
                                                         << QStringLiteral("能招降纳");
    // CR LF counts as one line end; the right neighbour is a four-byte UTF-8 character outside the
    // Basic Multilingual Plane, so the check must look at the whole code point, not a UTF-16 unit.
    QTest::newRow("line end between kana and an ideograph of the second plane")
        << QByteArray("\xE3\x81\x8B\r\n\xF0\xA0\x80\x8B") << QStringLiteral("か\U0002000B");
    // A space, not a line end, between Han characters is kept.
    QTest::newRow("space between Chinese characters stays") << QByteArray("\xE8\x83\xBD \xE6\x8B\x9B")
                                                            << QStringLiteral("能 招");
    // With a Latin neighbour the line end becomes one blank.
    QTest::newRow("line end between Chinese and Latin") << QByteArray("\xE8\x83\xBD\nok") << QStringLiteral("能 ok");
    QTest::newRow("line end between Latin words") << QByteArray("one\ntwo") << QStringLiteral("one two");
    // Beside U+200B the line end is removed, while the zero-width space itself is kept.
    QTest::newRow("line end beside a zero-width space") << QByteArray("one\xE2\x80\x8B\ntwo") << QStringLiteral("one\u200Btwo");
}

void TestEpubReader::inlineSpacesAndEntitiesSurvive()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, text);
    auto book = makeBook(package(QByteArray(), item("c1", "c1.xhtml"), itemref("c1")));
    // The chapter starts with a UTF-8 byte order mark, which must be skipped before the XML
    // declaration is read.
    book->entries.insert(QStringLiteral("OEBPS/c1.xhtml"), "\xEF\xBB\xBF" + xhtml("<p>" + paragraph + "</p>"));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    const QString chunk = chunkText(reader.chunks());
    QVERIFY2(chunk.contains(text), qPrintable(chunk));
}


// A bitmap or an SVG drawing standing in the spine by itself is a page of one picture; its bytes
// are left for the image resolver, not parsed as markup.
void TestEpubReader::picturesInTheSpineShowAsImages()
{
    // The spine holds a JPEG whose href has a percent-encoded space, an XHTML chapter and an SVG,
    // in that order.
    auto book = makeBook(package(QByteArray(),
                                 item("p1", "img/page%201.jpg", "image/jpeg") + item("c1", "ch1.xhtml")
                                     + item("map", "img/map.svg", "image/svg+xml"),
                                 itemref("p1") + itemref("c1") + itemref("map")));
    // The JPEG entry holds markup after its signature bytes; had it been parsed, "as text" would
    // appear in the chunks.
    book->entries.insert(QStringLiteral("OEBPS/img/page 1.jpg"), QByteArray("\xff\xd8\xff\xe0 not parsed <p>as text</p>"));
    book->entries.insert(QStringLiteral("OEBPS/ch1.xhtml"), xhtml("<p>Between the pictures.</p>"));
    book->entries.insert(QStringLiteral("OEBPS/img/map.svg"), QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><text>label</text></svg>"));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    const QList<ContentChunk> chunks = reader.chunks();
    QCOMPARE(chunkIds(chunks), (QStringList{"OEBPS/img/page 1.jpg", "OEBPS/ch1.xhtml", "OEBPS/img/map.svg"}));
    QStringList urls;
    for (const ContentChunk& chunk : chunks) {
        for (const BlockItem& block : chunk.blocks) {
            for (const InlineRun& run : block.runs) {
                if (run.kind == InlineRun::Image)
                    urls << run.url;
            }
        }
    }
    // Each picture becomes exactly one image run whose URL names its entry, in spine order.
    QCOMPARE(urls, (QStringList{coverUrl(QStringLiteral("OEBPS/img/page 1.jpg")), coverUrl(QStringLiteral("OEBPS/img/map.svg"))}));
    const QString text = chunkText(chunks);
    QVERIFY(text.contains(QLatin1String("Between the pictures.")));
    QVERIFY(!text.contains(QLatin1String("as text")));
    QVERIFY(!text.contains(QLatin1String("label")));
    // Neither picture's bytes are read while opening; their runs only point at them.
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/img/page 1.jpg")), 0);
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/img/map.svg")), 0);
}

void TestEpubReader::packagesAsPublishersMakeThem_data()
{
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("spine");
    QTest::addColumn<EntryBytes>("files");
    QTest::addColumn<QString>("warning"); // empty: none
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("present"); // in the description of the chunks
    QTest::addColumn<QStringList>("absent");

    // A plain chapter placed after the broken item in several rows, to show that skipping one item
    // keeps the rest.
    const QByteArray after = item("c", "c.xhtml");
    const QByteArray afterChapter = xhtml("<p>The chapter after.</p>");
    QByteArray binary;
    // 3000 bytes of mixed values that do not form text, for rows whose entry content must be
    // rejected.
    for (int i = 0; i < 3000; ++i)
        binary += char(i * 7 + i / 256);
    // The fragment describe writes for a bold run at the default size.
    const QString boldRun = QStringLiteral("/16/700/");

    // JSON falls back to XML, which falls back to XHTML; the first content document in the chain
    // is shown under its own entry name and neither raw file appears. With no dc:title the title
    // is "book", the base name of zipBook.
    QTest::newRow("JSON item falls back through XML to XHTML")
        << QByteArray() << (withFallback(item("j", "data.json", "application/json"), "m")
                            + withFallback(item("m", "data.xml", "application/xml"), "x") + item("x", "x.xhtml"))
        << itemref("j")
        << EntryBytes{ { "OEBPS/data.json", "{\"text\": \"Raw JSON\"}" },
                                       { "OEBPS/data.xml", "<data>Raw XML</data>" },
                                       { "OEBPS/x.xhtml", xhtml("<p>Shown instead.</p>") } }
        << QString() << "book" << QString() << QStringList{ "OEBPS/x.xhtml" } << QStringList{ "[Shown instead.]" }
        << QStringList{ "Raw" };
    // a and b fall back to each other, so the chain never reaches a content document; the reader
    // warns, skips a and shows c.
    QTest::newRow("fallback cycle is skipped")
        << QByteArray() << (withFallback(item("a", "a.xml", "application/xml"), "b")
                            + withFallback(item("b", "b.txt", "text/plain"), "a") + after)
        << (itemref("a") + itemref("c"))
        << EntryBytes{ { "OEBPS/a.xml", "<a>Cycle A</a>" }, { "OEBPS/b.txt", "Cycle B" },
                                       { "OEBPS/c.xhtml", afterChapter } }
        << "EPUB: spine item a.xml (application/xml) has no content document in its fallback chain; skipped" << "book"
        << QString() << QStringList{ "OEBPS/c.xhtml" } << QStringList{ "[The chapter after.]" } << QStringList{ "Cycle" };
    // An octet-stream item with no fallback gets the same warning and is skipped.
    QTest::newRow("binary item without a fallback is skipped")
        << QByteArray() << (item("p", "p.bin", "application/octet-stream") + after) << (itemref("p") + itemref("c"))
        << EntryBytes{ { "OEBPS/p.bin", binary }, { "OEBPS/c.xhtml", afterChapter } }
        << "EPUB: spine item p.bin (application/octet-stream) has no content document in its fallback chain; skipped"
        << "book" << QString() << QStringList{ "OEBPS/c.xhtml" } << QStringList{ "[The chapter after.]" } << QStringList();
    // Listed as XHTML but holding binary bytes: rejected after reading, with a different warning
    // naming the resolved entry.
    QTest::newRow("binary bytes listed as XHTML are not laid out")
        << QByteArray() << (item("b", "b.xhtml") + after) << (itemref("b") + itemref("c"))
        << EntryBytes{ { "OEBPS/b.xhtml", binary }, { "OEBPS/c.xhtml", afterChapter } }
        << "EPUB: spine item OEBPS/b.xhtml is not text; skipped" << "book" << QString()
        << QStringList{ "OEBPS/c.xhtml" } << QStringList{ "[The chapter after.]" } << QStringList();
    // The text of a child element joins the title, and runs of spaces, tabs and line ends in title
    // and creator collapse to single spaces.
    QTest::newRow("title with a child element and runs of white space")
        << QByteArray("<dc:title>The  <span xmlns=\"http://www.w3.org/1999/xhtml\">Waste</span>\n\t Land </dc:title>"
                      "<dc:creator>Dave    Cramer</dc:creator>")
        << after << itemref("c") << EntryBytes{ { "OEBPS/c.xhtml", afterChapter } } << QString()
        << "The Waste Land" << "Dave Cramer" << QStringList{ "OEBPS/c.xhtml" } << QStringList{ "[The chapter after.]" }
        << QStringList();
    // The package is in OEBPS/, so "../../text/c.xhtml" climbs past the root and lands at
    // text/c.xhtml; from there the image and the sheet also climb too far and stop at the root.
    QTest::newRow("paths with more parents than folders stop at the root")
        << QByteArray() << item("c", "../../text/c.xhtml") << itemref("c")
        << EntryBytes{
               { "text/c.xhtml", xhtml("<p>Picture <img src=\"../../../images/a.png\"/></p>",
                                       "<link rel=\"stylesheet\" href=\"../../style.css\"/>") },
               { "images/a.png", "png" },
               { "style.css", "p { font-weight: bold }" } }
        << QString() << "book" << QString() << QStringList{ "text/c.xhtml" }
        << QStringList{ ImageUrl::build(QStringLiteral("epub"), QStringLiteral("images/a.png"), zipBook), boldRun }
        << QStringList();
    // The manifest and link say Text/Chapter.xhtml and styles/MAIN.css while the archive holds
    // text/chapter.xhtml and Styles/main.css; both are found in any letter case, and the chunk id
    // keeps the manifest's spelling.
    QTest::newRow("chapter and style sheet named in another letter case")
        << QByteArray() << item("c", "Text/Chapter.xhtml") << itemref("c")
        << EntryBytes{
               { "OEBPS/text/chapter.xhtml", xhtml("<p>Bold here</p>", "<link rel=\"stylesheet\" href=\"../styles/MAIN.css\"/>") },
               { "OEBPS/Styles/main.css", "p { font-weight: bold }" } }
        << QString() << "book" << QString() << QStringList{ "OEBPS/Text/Chapter.xhtml" }
        << QStringList{ "[Bold here]", boldRun } << QStringList();
}

void TestEpubReader::packagesAsPublishersMakeThem()
{
    QFETCH(QByteArray, metadata);
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, spine);
    QFETCH(EntryBytes, files);
    QFETCH(QString, warning);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    // Written as a real archive at zipBook, so entry names are resolved by ZipByteSource rather
    // than by the fake source.
    TestEpub::Book book;
    book.packagePath = QStringLiteral("OEBPS/content.opf");
    book.packageDocument = package(metadata, manifest, spine);
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        book.files.append(TestZip::Entry{ file.key(), file.value() });
    QVERIFY(TestEpub::write(zipBook, book));

    // The expected warning is registered before open; QTest fails the row if it is not printed.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    EpubReader reader([] { return std::make_unique<ZipByteSource>(); }, QStringLiteral("epub"));
    QVERIFY(reader.open(zipBook));
    QCOMPARE(reader.title(), title);
    QCOMPARE(reader.author(), author);
    QCOMPARE(chunkIds(reader.chunks()), ids);
    // Fragments are searched in the joined description, so one can match across fields of a single
    // line, such as a style fragment.
    const QString description = describe(reader.chunks()).join(u'\n');
    for (const QString& text : std::as_const(present))
        QVERIFY2(description.contains(text), qPrintable(text + QLatin1String(" missing in:\n") + description));
    for (const QString& text : std::as_const(absent))
        QVERIFY2(!description.contains(text), qPrintable(text + QLatin1String(" found in:\n") + description));
}

void TestEpubReader::obfuscatedFontsRegisterInTheClear_data()
{
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("viaStyleSheet"); // else listed in the manifest as a font
    QTest::addColumn<bool>("registered");

    const QByteArray idpf = "http://www.idpf.org/2008/embedding";
    const QByteArray adobe = "http://ns.adobe.com/pdf/enc#RC";
    const QByteArray isbn = "<dc:identifier id=\"uid\">urn:isbn:123</dc:identifier>";
    const QByteArray uuid = "urn:uuid:12345678-9abc-def0-1234-56789abcdef0";
    // SHA-1 of "urn:isbn:123", and the bytes of the UUID.
    const QByteArray isbnKey = QByteArray::fromHex("4cbbe21f54139a1d362f74041f9ec1e8157aa548");
    const QByteArray uuidKey = QByteArray::fromHex("123456789abcdef0123456789abcdef0");

    // The 1040-byte scheme keyed by the SHA-1 of the unique identifier, with the font listed in
    // the manifest.
    QTest::newRow("IDPF") << isbn << idpf << isbnKey << 1040 << false << true;
    QTest::newRow("IDPF, named by a style sheet") << isbn << idpf << isbnKey << 1040 << true << true;
    // Another identifier comes first, but unique-identifier is "uid", so that element's value,
    // with all white space removed, is hashed; the key equals the first row's.
    QTest::newRow("IDPF: the unique identifier, white space removed")
        << QByteArray("<dc:identifier id=\"other\">urn:isbn:999</dc:identifier>"
                      "<dc:identifier id=\"uid\"> urn:isbn:\n\t123 </dc:identifier>")
        << idpf << isbnKey << 1040 << false << true;
    // The 1024-byte scheme keyed by the bytes of the UUID.
    QTest::newRow("Adobe") << "<dc:identifier id=\"uid\">" + uuid + "</dc:identifier>" << adobe << uuidKey << 1024 << false
                           << true;
    // The UUID is in an identifier that is not the unique one, after an ISBN one; the first
    // identifier holding a UUID supplies the key.
    QTest::newRow("Adobe: the first UUID, unique or not")
        << isbn + "<dc:identifier>" + uuid + "</dc:identifier>" << adobe << uuidKey << 1024 << true << true;
    // An algorithm the reader does not undo: the font is left out with a warning, and no book
    // family is registered.
    QTest::newRow("other encryption: left out")
        << isbn << QByteArray("http://www.w3.org/2001/04/xmlenc#aes128-cbc") << isbnKey << 1040 << false << false;
}

void TestEpubReader::obfuscatedFontsRegisterInTheClear()
{
    QFETCH(QByteArray, metadata);
    QFETCH(QByteArray, algorithm);
    QFETCH(QByteArray, key);
    QFETCH(int, length);
    QFETCH(bool, viaStyleSheet);
    QFETCH(bool, registered);

    QFile iconFont(QStringLiteral(VELLORA_TEST_DATA "/../../src/assets/MaterialIconsOutlined-Regular.otf"));
    QVERIFY(iconFont.open(QIODevice::ReadOnly));
    const QByteArray font = iconFont.readAll();

    // A font listed in the manifest only is known by the name inside it.
    const QByteArray head = viaStyleSheet ? "<style>@font-face { font-family: F; src: url(../fonts/f.otf) } p { font-family: F }</style>"
                                          : "<style>p { font-family: 'Material Icons Outlined' }</style>";
    // In manifest rows the font is an item with a font media type; in style sheet rows it is
    // reached only through @font-face, resolved from OEBPS/text/ to OEBPS/fonts/.
    auto book = makeBook(package(metadata, item("c1", "text/c1.xhtml") + (viaStyleSheet ? "" : item("f", "fonts/f.otf", "font/otf")),
                                 itemref("c1")));
    book->entries.insert(QStringLiteral("OEBPS/text/c1.xhtml"), xhtml("<p>Text</p>", head));
    book->entries.insert(QStringLiteral("OEBPS/fonts/f.otf"), obfuscated(font, key, length));
    // encryption.xml names the font by its full path from the book root.
    book->entries.insert(QStringLiteral("META-INF/encryption.xml"), encryption(algorithm, "OEBPS/fonts/f.otf"));

    if (!registered)
        QTest::ignoreMessage(QtWarningMsg, "EPUB: font OEBPS/fonts/f.otf is encrypted; left out");
    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    // Only a font read in the clear parses, registers and takes the text.
    const QString family = firstFamily(reader.chunks(), QStringLiteral("Text"));
    // A registered font takes the text under the reader's own family prefix; otherwise the first
    // family is a name the font database does not list.
    QCOMPARE(family.startsWith(QStringLiteral("Vellora Book Font ")), registered);
    QCOMPARE(QFontDatabase::families().contains(family), registered);
}

void TestEpubReader::bookFontsAnswerToTheirRulesAndStayInTheBook()
{
    // A monospaced face that calls itself by the name of an installed proportional family.
    SfntFont mono;
    // The installed monospaced font is parsed and renamed to the name of an installed proportional
    // family, so a careless registration would change that family everywhere.
    QVERIFY2(SfntFont::parse(TestFonts::monospaced(), &mono), "fonts-dejavu-core is installed by scripts/install-deps.sh");
    QVERIFY(!TestFonts::isMonospaced(QStringLiteral("DejaVu Sans")));
    mono.rename(QStringLiteral("DejaVu Sans"));
    // Width of narrow and wide letters in the installed family, measured before the book registers
    // anything; compared again afterwards.
    const QFontMetricsF installed(QFont(QStringList { QStringLiteral("DejaVu Sans") }));
    const qreal installedWidth = installed.horizontalAdvance(QStringLiteral("iiii WWWW"));

    // The rule stands in a sheet of its own folder: its font is found from there, under an alias
    // that is not the name inside the font.
    auto book = makeBook(package(QByteArray(), item("c1", "text/c1.xhtml") + item("css", "css/book.css", "text/css"), itemref("c1")));
    book->entries.insert(QStringLiteral("OEBPS/text/c1.xhtml"),
                         xhtml("<p class='alias'>Alias</p><p class='named'>Named</p><p>Plain</p><p class='alias'><b>Bold</b></p>",
                               "<link rel='stylesheet' href='../css/book.css'/>"));
    // BookFace has a regular and a bold face, and a third rule declares a face under the installed
    // family's name; the class rule writes bookface in lower case, so family names must match
    // ignoring case.
    book->entries.insert(QStringLiteral("OEBPS/css/book.css"),
                         "@font-face { font-family: BookFace; src: url(../fonts/mono.ttf) }"
                         "@font-face { font-family: BookFace; font-weight: bold; src: url(../fonts/mono-bold.ttf) }"
                         "@font-face { font-family: 'DejaVu Sans'; src: url(../fonts/mono.ttf) }"
                         ".alias { font-family: bookface, serif } .named { font-family: 'DejaVu Sans' }");
    book->entries.insert(QStringLiteral("OEBPS/fonts/mono.ttf"), mono.toBytes());
    // The bold face is a different file, so it registers under a family of its own.
    book->entries.insert(QStringLiteral("OEBPS/fonts/mono-bold.ttf"),
                         TestFonts::monospaced(true));

    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    const QString alias = firstFamily(reader.chunks(), QStringLiteral("Alias"));
    // The alias resolves to a family the reader registered, and that family has monospaced glyphs.
    QVERIFY(alias.startsWith(QStringLiteral("Vellora Book Font ")));
    QVERIFY(TestFonts::isMonospaced(alias));
    // The face declared under the installed name points at the same file, so it maps to the same
    // registered family, not a second one.
    QCOMPARE(firstFamily(reader.chunks(), QStringLiteral("Named")), alias);
    const QString bold = firstFamily(reader.chunks(), QStringLiteral("Bold"));
    QVERIFY(bold.startsWith(QStringLiteral("Vellora Book Font ")) && bold != alias);
    // A paragraph with no font-family gets no family at all.
    QVERIFY(firstFamily(reader.chunks(), QStringLiteral("Plain")).isEmpty());
    // Text outside the book that names the installed family still gets it.
    QCOMPARE(QFontMetricsF(QFont(QStringList { QStringLiteral("DejaVu Sans") })).horizontalAdvance(QStringLiteral("iiii WWWW")),
             installedWidth);

    // Opened again, the book finds its fonts registered.
    const qsizetype families = QFontDatabase::families().size();
    // Reopening registers nothing new: the same family comes back and the database does not grow.
    QVERIFY(reader.open(bookPath));
    QCOMPARE(firstFamily(reader.chunks(), QStringLiteral("Alias")), alias);
    QCOMPARE(QFontDatabase::families().size(), families);

    // Another book naming the same families without declaring them gets none of the first one's.
    auto other = makeBook(package(QByteArray(), item("c1", "c1.xhtml"), itemref("c1")));
    other->entries.insert(QStringLiteral("OEBPS/c1.xhtml"),
                          xhtml("<p style='font-family: BookFace'>Other</p><p style=\"font-family: 'DejaVu Sans'\">Named</p>"));
    EpubReader otherReader(fakeSourceFactory(other), QStringLiteral("epub"));
    QVERIFY(otherReader.open(QStringLiteral("/books/other.epub")));
    // Names this book never declared pass through unchanged, so the first book's registered
    // families stay with it.
    QCOMPARE(firstFamily(otherReader.chunks(), QStringLiteral("Other")), QStringLiteral("BookFace"));
    QCOMPARE(firstFamily(otherReader.chunks(), QStringLiteral("Named")), QStringLiteral("DejaVu Sans"));
}

// A zip bomb: the archive declares a chapter of 3 GB. The book does not open as an empty one; it
// says it cannot be opened.
void TestEpubReader::chapterDeclaredTooLargeFailsTheBook()
{
    const QByteArray chapterName = "OEBPS/bomb.xhtml";
    TestEpub::Book book;
    book.packagePath = QStringLiteral("OEBPS/content.opf");
    book.packageDocument = package("<dc:title>Bomb</dc:title>", item("c1", "bomb.xhtml"), itemref("c1"));
    book.files = { { QString::fromLatin1(chapterName), xhtml("<p>tiny</p>"), true } };
    QVERIFY(TestEpub::write(zipBook, book));
    QFile file(zipBook);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The uncompressed size of the chapter's central directory record (name at 46, size at 24).
    const QByteArray centralRecord("PK\x01\x02", 4);
    qsizetype at = bytes.indexOf(centralRecord);
    while (at >= 0 && bytes.mid(at + 46, chapterName.size()) != chapterName)
        at = bytes.indexOf(centralRecord, at + 4);
    QVERIFY(at >= 0);
    // 3 << 30 is 3,221,225,472 bytes, written little-endian into the four size bytes at offset 24
    // of that record; the stored data stays tiny.
    const quint32 declared = 3u << 30;
    for (int i = 0; i < 4; ++i)
        bytes[at + 24 + i] = char((declared >> (8 * i)) & 0xff);
    // Written back over the same file at the same length, so nothing needs truncating.
    file.seek(0);
    file.write(bytes);
    file.close();

    // The logged warning quotes the name, while the error string below does not.
    QTest::ignoreMessage(QtWarningMsg, "Chapter too large to read: \"OEBPS/bomb.xhtml\"");
    EpubReader reader([] { return std::make_unique<ZipByteSource>(); }, QStringLiteral("epub"));
    QVERIFY(!reader.open(zipBook));
    QCOMPARE(reader.errorString(), QStringLiteral("Chapter too large to read: OEBPS/bomb.xhtml"));
}

// Books a reader cannot read, each as a real archive: opened, they say why instead of showing an
// empty book. A readable chapter among unreadable ones opens.
void TestEpubReader::unreadableBooksSayWhy_data()
{
    QTest::addColumn<QByteArray>("rootfile"); // named by the container
    QTest::addColumn<QList<TestZip::Entry>>("files");
    QTest::addColumn<QString>("error"); // "BOOK" stands for the book's path; empty: it opens
    QTest::addColumn<bool>("packageRead"); // the metadata of a history entry is read

    const QByteArray opf = "content.opf";
    const auto packageOf = [](const QByteArray& spine) {
        return package("<dc:title>T</dc:title>", item("c", "c.xhtml") + item("d", "d.xhtml"), spine);
    };
    // The package entry shared by most rows, listing c only.
    const TestZip::Entry package = {QStringLiteral("content.opf"), packageOf(itemref("c"))};
    const TestZip::Entry chapter = {QStringLiteral("c.xhtml"), xhtml("<p>Readable.</p>")};
    // Ten bytes that do not form text, used where a package or chapter must be unreadable.
    const QByteArray tenBinaryBytes("\x00\x13\x88\xff\x02\x7f\x00\x01\x9c\x04", 10);
    const QString noneReadable = QStringLiteral("No chapter of the book can be read (each is missing, empty, damaged or not text): BOOK");

    // The container names itself as the package, which is not read as one; the same goes for the
    // mimetype entry below.
    QTest::newRow("container naming itself") << QByteArray("META-INF/container.xml") << QList<TestZip::Entry>{chapter}
                                             << "Cannot read OPF file: META-INF/container.xml" << false;
    QTest::newRow("container naming the mimetype") << QByteArray("mimetype") << QList<TestZip::Entry>{chapter}
                                                   << "Cannot read OPF file: mimetype" << false;
    // Where the package cannot be read, loadMetadata fails too and no title is set.
    QTest::newRow("package of ten bytes") << opf << QList<TestZip::Entry>{{package.name, tenBinaryBytes}, chapter}
                                          << "Cannot read OPF file: content.opf" << false;
    QTest::newRow("package of no bytes") << opf << QList<TestZip::Entry>{{package.name, QByteArray()}, chapter}
                                         << "Cannot read OPF file: content.opf" << false;
    // A readable package with an empty spine gives metadata, but the open fails with its own
    // message.
    QTest::newRow("package listing no chapter") << opf << QList<TestZip::Entry>{{package.name, packageOf("")}, chapter}
                                                << "No chapter listed in OPF file: content.opf" << true;
    QTest::newRow("chapter of no bytes") << opf << QList<TestZip::Entry>{package, {chapter.name, QByteArray()}}
                                         << noneReadable << true;
    QTest::newRow("chapter of ten bytes") << opf << QList<TestZip::Entry>{package, {chapter.name, tenBinaryBytes}}
                                          << noneReadable << true;
    QTest::newRow("missing chapter") << opf << QList<TestZip::Entry>{package} << noneReadable << true;
    // c is empty and d absent, so neither of the two chapters is readable.
    QTest::newRow("missing and empty chapters")
        << opf << QList<TestZip::Entry>{{package.name, packageOf(itemref("c") + itemref("d"))}, {chapter.name, QByteArray()}}
        << noneReadable << true;
    // d is absent but c, listed after it, reads, so the book opens with no error.
    QTest::newRow("a readable chapter after a missing one")
        << opf << QList<TestZip::Entry>{{package.name, packageOf(itemref("d") + itemref("c"))}, chapter} << QString() << true;
    const QByteArray aes = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";
    // A chapter listed in encryption.xml under AES fails the book with the DRM message rather than
    // the unreadable one.
    QTest::newRow("encrypted chapter")
        << opf << QList<TestZip::Entry>{package, {chapter.name, tenBinaryBytes.repeated(100)},
                                        {QStringLiteral("META-INF/encryption.xml"), encryption(aes, "c.xhtml")}}
        << "EPUB chapters are encrypted (DRM) and cannot be read: BOOK" << true;
    // A readable chapter does not save the book: one encrypted chapter still fails it.
    QTest::newRow("encrypted chapter beside a readable one")
        << opf << QList<TestZip::Entry>{{package.name, packageOf(itemref("d") + itemref("c"))}, chapter,
                                        {QStringLiteral("d.xhtml"), tenBinaryBytes.repeated(100)},
                                        {QStringLiteral("META-INF/encryption.xml"), encryption(aes, "d.xhtml")}}
        << "EPUB chapters are encrypted (DRM) and cannot be read: BOOK" << true;
}

void TestEpubReader::unreadableBooksSayWhy()
{
    QFETCH(QByteArray, rootfile);
    QFETCH(QList<TestZip::Entry>, files);
    QFETCH(QString, error);
    QFETCH(bool, packageRead);

    // Rows write "BOOK" because zipBook is not known to them as a literal.
    error.replace(QLatin1String("BOOK"), zipBook);
    // Every archive starts with the mimetype and a container naming this row's rootfile.
    QList<TestZip::Entry> entries{{QStringLiteral("mimetype"), "application/epub+zip", true},
                                  {containerName, TestEpub::container(rootfile)}};
    QVERIFY(TestZip::write(zipBook, entries + files));

    EpubReader reader([] { return std::make_unique<ZipByteSource>(); }, QStringLiteral("epub"));
    QCOMPARE(reader.open(zipBook), error.isEmpty());
    QCOMPARE(reader.errorString(), error);
    QCOMPARE(reader.chunks().isEmpty(), !error.isEmpty());
    // The same reader then reads metadata only; packageRead tells whether that reaches the title.
    QCOMPARE(reader.loadMetadata(zipBook), packageRead);
    QCOMPARE(reader.title(), packageRead ? QStringLiteral("T") : QString());
}

// A package listing one chapter, and itself as a chapter, thousands of times (a package that
// grows with what it lists, read as often): each document is read once and shown once, where it
// first stands.
void TestEpubReader::documentListedManyTimesIsReadOnce()
{
    const int times = 20000;
    // c and self alternate 20,000 times, then last: 40,001 itemrefs, of which every one after the
    // first c and the first self repeats, 39,998 in all, the numbers in the warning.
    const QByteArray spine = (itemref("c") + itemref("self")).repeated(times) + itemref("last");
    // self lists the package document itself as a chapter.
    auto book = makeBook(package(QByteArray(), item("c", "c.xhtml") + item("self", "content.opf") + item("last", "last.xhtml"),
                                 spine));
    book->entries.insert(QStringLiteral("OEBPS/c.xhtml"), xhtml("<p>Once.</p>"));
    book->entries.insert(QStringLiteral("OEBPS/last.xhtml"), xhtml("<p>At the end.</p>"));

    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("EPUB: %1 of the %2 spine items repeat a document listed "
                                                                 "before; each is shown once")
                                                      .arg(2 * times - 2)
                                                      .arg(2 * times + 1)));
    EpubReader reader(fakeSourceFactory(book), QStringLiteral("epub"));
    QVERIFY(reader.open(bookPath));
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/c.xhtml")), 1);
    QCOMPARE(book->reads.value(QStringLiteral("OEBPS/content.opf")), 2); // as the package, and as a chapter
    // The package read as a chapter gives no chunk of its own, so only c and last remain, c where
    // it first stood.
    QCOMPARE(chunkIds(reader.chunks()), (QStringList{"OEBPS/c.xhtml", "OEBPS/last.xhtml"}));
    QCOMPARE(chunkText(reader.chunks()).count(QLatin1String("Once.")), 1);
}

// Creates the application object and runs every slot in declaration order.
QTEST_MAIN(TestEpubReader)
#include "tst_epubreader.moc"

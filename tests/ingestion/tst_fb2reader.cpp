/*
 * Checks that Fb2Reader turns FictionBook files into metadata, text chunks, image URLs and error
 * messages. Each test builds FictionBook XML as raw bytes, writes it into a temporary directory
 * shared by the whole test object, and opens it with a reader whose byte sources come from the
 * Fb2ByteSource factory. loadMetadata fills only title, author and cover, and leaves chunks and
 * hash empty. open also fills chunks and the MD5 content hash. Each test makes its own reader, so
 * no state carries from one test to the next apart from files left in the directory.
 */
#include "formats/Fb2Reader.h"
#include "images/ImageUrl.h"
#include "ReaderTestSupport.h"
#include "sources/Fb2ByteSource.h"
#include "TestZip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace ReaderTestSupport;

namespace {

// Wraps the given title-info and body bytes in a complete FictionBook document. Every document
// carries a document-info author nicknamed "maker", so tests can check that this nickname never
// reaches the author or the text. The encoding argument only names the encoding in the XML
// declaration, so the caller must already have encoded titleInfo and rest in it.
QByteArray fictionBook(const QByteArray& titleInfo, const QByteArray& rest, const QByteArray& encoding = "UTF-8")
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding
        + "\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
          "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description>\n<title-info>"
        + titleInfo + "</title-info>\n<document-info><author><nickname>maker</nickname></author></document-info>\n"
        + "</description>\n" + rest + "</FictionBook>\n";
}

// Builds a binary element whose base64 body is broken into lines of 60 characters, the way real
// books store images. Each inserted newline shifts the rest by one, so the step is 61: for 130
// base64 characters, breaks go in at 60 and 121, and the next position, 182, is past the end. The
// content-type is always image/png, whatever the id names.
QByteArray binary(const QByteArray& id, const QByteArray& data)
{
    QByteArray base64 = data.toBase64();
    for (qsizetype at = 60; at < base64.size(); at += 61)
        base64.insert(at, '\n');
    return "<binary id=\"" + id + "\" content-type=\"image/png\">\n" + base64 + "\n</binary>\n";
}

// The reader calls this factory for its byte sources, and each call yields a new Fb2ByteSource.
SourceFactory fb2Sources()
{
    return []() -> std::unique_ptr<IByteSource> { return std::make_unique<Fb2ByteSource>(); };
}

// Succeeds only if the file opens and every byte is written. Tests wrap the call in QVERIFY, so a
// short write fails the test instead of feeding a truncated book to the reader.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each part is searched for after the end of the previous match, so the parts must appear in order
// and must not overlap. For "abcab" with {"ab", "b"}: "ab" is found at 0, the search resumes at 2
// and finds "b" at 4, giving true. An empty list is always true.
bool inOrder(const QString& text, const QStringList& parts)
{
    qsizetype at = 0;
    for (const QString& part : parts) {
        at = text.indexOf(part, at);
        if (at < 0)
            return false;
        at += part.size();
    }
    return true;
}

} // namespace

// Each slot pair below is a data-driven test: the _data function adds rows and the test itself
// runs once per row.
class TestFb2Reader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void metadata_data();
    void metadata();
    void sectionsAndNotes_data();
    void sectionsAndNotes();
    void cp1251BookWithLineBrokenImages();
    void imagesAndInlineSpaces();
    void malformedBookKeepsItsText_data();
    void malformedBookKeepsItsText();
    void malformedBookWithoutTextFails_data();
    void malformedBookWithoutTextFails();
    void bookWithoutBodyHasOneEmptyChunk();
    void deeplyNestedSectionsKeepTheirText();
    void zippedBook();
    void openErrors_data();
    void openErrors();

private:
    // One directory serves every test and is removed with the test object. Tests that reuse a file
    // name, such as broken.fb2 and cut.fb2, overwrite it row by row.
    QTemporaryDir dir;
};

// An empty coverId means the cover URL must be empty. When there is no book-title, the expected
// title is the file name without its extension, as in "c" for c.fb2 and "My Book" for "My
// Book.fb2".
void TestFb2Reader::metadata_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("titleInfo");
    QTest::addColumn<QByteArray>("binaries");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("coverId"); // empty: no cover

    // The name parts come out as first, middle and last whatever order the markup gives them, and
    // the spaces around the title are trimmed.
    QTest::newRow("full name in fixed order")
        << "a.fb2"
        << QByteArray("<book-title> War and Peace </book-title><author><last-name>Tolstoy</last-name>"
                      "<first-name>Leo</first-name><middle-name>N.</middle-name></author>")
        << QByteArray() << "War and Peace" << "Leo N. Tolstoy" << "";
    QTest::newRow("HTML entity in the title")
        << "g.fb2" << QByteArray("<book-title>Dr.&nbsp;No &amp; Co</book-title>") << QByteArray()
        << QStringLiteral("Dr.\u00a0No & Co") << "" << "";
    QTest::newRow("nickname only") << "b.fb2" << QByteArray("<book-title>T</book-title><author><nickname>anon</nickname></author>")
                                   << QByteArray() << "T" << "anon" << "";
    // The first author has only a blank nickname, so it is skipped and the second author's first
    // name is used.
    QTest::newRow("first author with a name")
        << "c.fb2" << QByteArray("<author><nickname> </nickname></author><author><first-name>B</first-name></author>")
        << QByteArray() << "c" << "B" << "";
    QTest::newRow("no title: file name without fb2.zip") << "My Book.fb2" << QByteArray() << QByteArray() << "My Book"
                                                         << "" << "";
    QTest::newRow("cover") << "d.fb2" << QByteArray("<coverpage><image l:href=\"#cover.jpg\"/></coverpage>")
                           << binary("cover.jpg", "JPEG") << "d" << "" << "cover.jpg";
    QTest::newRow("cover under another prefix")
        << "e.fb2" << QByteArray("<coverpage xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"#c.png\"/>"
                                 "</coverpage>")
        << binary("c.png", "PNG") << "e" << "" << "c.png";
    // A cover that names an id with no matching binary yields no cover URL, even though another
    // binary exists.
    QTest::newRow("cover naming no binary") << "f.fb2" << QByteArray("<coverpage><image l:href=\"#nothing\"/></coverpage>")
                                            << binary("c.png", "PNG") << "f" << "" << "";
}

// Runs loadMetadata and then open on the same reader, so it also checks that open keeps the
// metadata it found and adds the chunks and the hash.
void TestFb2Reader::metadata()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, titleInfo);
    QFETCH(QByteArray, binaries);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QString, coverId);

    const QString path = dir.filePath(fileName);
    const QByteArray bytes = fictionBook(titleInfo, "<body><section><p>Text</p></section></body>\n" + binaries);
    QVERIFY(writeFile(path, bytes));
    // The expected cover URL is built from the provider "fb2", the binary id without its '#', and
    // the book's path.
    const QString cover = coverId.isEmpty() ? QString() : ImageUrl::build(QStringLiteral("fb2"), coverId, path);

    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY2(reader.loadMetadata(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.title(), title);
    QCOMPARE(reader.author(), author);
    QCOMPARE(reader.coverImageUrl(), cover);
    QCOMPARE(reader.filePath(), path);
    QVERIFY(reader.chunks().isEmpty());
    QVERIFY(reader.contentHash().isEmpty());

    QVERIFY(reader.open(path));
    QCOMPARE(reader.contentKind(), int(ContentKind::Text));
    QCOMPARE(reader.title(), title);
    QCOMPARE(reader.author(), author);
    QCOMPARE(reader.coverImageUrl(), cover);
    // The content hash is the MD5 of the raw file bytes as written, not of the decoded text.
    QCOMPARE(reader.contentHash(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    QVERIFY(!chunkText(reader.chunks()).contains(QLatin1String("maker")));
}

// Moving the notes body in front of the main body must not change the reading order, only the body
// indexes in the chunk ids.
void TestFb2Reader::sectionsAndNotes_data()
{
    QTest::addColumn<bool>("notesFirst");
    QTest::newRow("notes after the main body") << false;
    QTest::newRow("notes before the main body") << true;
}

void TestFb2Reader::sectionsAndNotes()
{
    QFETCH(bool, notesFirst);

    // Sixty paragraphs are more text than one chunk holds, so this section must be split.
    QByteArray longSection = "<section><title><p>Long</p></title>";
    for (int i = 0; i < 60; ++i)
        longSection += "<p>A paragraph long enough to fill a chunk before long, number " + QByteArray::number(i) + ".</p>";
    longSection += "</section>";
    const QByteArray main = "<body><title><p>Book Title</p></title><epigraph><p>Epi</p></epigraph>"
                            "<section><title><p>Part One</p></title>"
                            "<section><title><p>Chapter 1</p></title><p>Text 1</p></section>"
                            "<section><title><p>Chapter 2</p></title><p>Text 2</p></section>"
                            "</section>"
                            "<section><p>Part Two text</p></section>"
        + longSection + "</body>\n";
    const QByteArray notes = "<body name=\"notes\"><title><p>Notes</p></title>"
                             "<section id=\"n1\"><title><p>1</p></title><p>Note one</p></section></body>\n";
    const QString path = dir.filePath(QStringLiteral("sections.fb2"));
    QVERIFY(writeFile(path, fictionBook("<book-title>S</book-title>", notesFirst ? notes + main : main + notes)));

    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(reader.open(path));
    // Ids keep each body's position in the file: when the notes come first, they are body0 and the
    // main body is body1. The main body's chunks are still expected first in both cases.
    const QString mainId = notesFirst ? QStringLiteral("body1") : QStringLiteral("body0");
    const QString notesId = notesFirst ? QStringLiteral("body0") : QStringLiteral("body1");
    // The body title and epigraph sit outside any section and take the bare body id. Nested
    // sections count from 0 among their siblings, as in section0/section1 for "Chapter 2". Each id
    // appears once here even though section2 spans several chunks.
    const QStringList expected{mainId,
                               mainId + "/section0",
                               mainId + "/section0/section0",
                               mainId + "/section0/section1",
                               mainId + "/section1",
                               mainId + "/section2",
                               notesId,
                               notesId + "/section0"};
    const QList<ContentChunk> chunks = reader.chunks();
    QCOMPARE(chunkIds(chunks), expected);
    // The long section is cut into several chunks that all carry its id.
    QVERIFY(std::count_if(chunks.begin(), chunks.end(),
                          [&](const ContentChunk& chunk) { return chunk.id == mainId + "/section2"; })
            > 1);
    // Notes text comes after the last paragraph of the main body in both row orders.
    QVERIFY(inOrder(chunkText(chunks), {"Book Title", "Epi", "Part One", "Chapter 1", "Text 1", "Chapter 2", "Text 2",
                                        "Part Two text", "Long", "number 59.", "Notes", "Note one"}));
}

// Everything is encoded in windows-1251, including the tag names and the Cyrillic binary id. The
// reader must therefore decode by the declared encoding and match the cover reference to the
// binary id after decoding.
void TestFb2Reader::cp1251BookWithLineBrokenImages()
{
    QStringEncoder encoder("windows-1251");
    QVERIFY(encoder.isValid());
    // 5000 bytes give 6668 base64 characters, which binary() breaks into 111 newlines, that is 112
    // lines with a last line of 8 characters.
    const QByteArray image = QByteArray(5000, '\x11');
    const QByteArray bytes = fictionBook(
        encoder.encode(QStringLiteral("<book-title>Война и мир</book-title><author><first-name>Лев</first-name>"
                                      "<last-name>Толстой</last-name></author>"
                                      "<coverpage><image l:href=\"#обложка.jpg\"/></coverpage>")),
        encoder.encode(QStringLiteral("<body><section><p>— Eh bien, mon prince. Ну, что, князь?</p></section></body>\n"))
            + binary(encoder.encode(QStringLiteral("обложка.jpg")), image),
        "windows-1251");
    const QString path = dir.filePath(QStringLiteral("cp1251.fb2"));
    QVERIFY(writeFile(path, bytes));

    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(reader.open(path));
    QCOMPARE(reader.title(), QStringLiteral("Война и мир"));
    // The first-name comes before the last-name even though the markup lists them the other way
    // round.
    QCOMPARE(reader.author(), QStringLiteral("Лев Толстой"));
    QCOMPARE(reader.coverImageUrl(), ImageUrl::build(QStringLiteral("fb2"), QStringLiteral("обложка.jpg"), path));
    QVERIFY(chunkText(reader.chunks()).contains(QStringLiteral("Ну, что, князь?")));
}

// Checks that the space between two inline elements survives, that the HTML entity &nbsp; becomes
// U+00A0 even though XML does not define it, and that an image element becomes one image run.
void TestFb2Reader::imagesAndInlineSpaces()
{
    const QString path = dir.filePath(QStringLiteral("images.fb2"));
    QVERIFY(writeFile(path, fictionBook("<book-title>I</book-title>",
                                        "<body><section><p><emphasis>one</emphasis> <strong>two</strong>&nbsp;three</p>"
                                        "<image l:href=\"#pic.png\"/></section></body>\n"
                                            + binary("pic.png", "PNG"))));

    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(reader.open(path));
    const QList<ContentChunk> chunks = reader.chunks();
    const QString text = chunkText(chunks);
    QVERIFY2(text.contains(QStringLiteral("one two\u00a0three")), qPrintable(text));
    QStringList urls;
    // Collects image runs from every block of every chunk, so exactly one image URL must come out
    // of the whole book.
    for (const ContentChunk& chunk : chunks) {
        for (const BlockItem& block : chunk.blocks) {
            for (const InlineRun& run : block.runs) {
                if (run.kind == InlineRun::Image)
                    urls.append(run.url);
            }
        }
    }
    QCOMPARE(urls, QStringList{ImageUrl::build(QStringLiteral("fb2"), QStringLiteral("pic.png"), path)});
}

// Both rows write to the same broken.fb2 file. The "not XML at all" row has no title, so the title
// falls back to the file name "broken".
void TestFb2Reader::malformedBookKeepsItsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");

    // The paragraph closes while emphasis is still open, and the section then contains bare text.
    // All three words must still be kept.
    QTest::newRow("mismatched tags in the body")
        << fictionBook("<book-title>Kept</book-title>",
                       "<body><section><p>One <emphasis>two</p> three</section></body>" + binary("x", "X"))
        << "Kept";
    QTest::newRow("not XML at all") << QByteArray("just some words & more") << "broken";
}

void TestFb2Reader::malformedBookKeepsItsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);

    const QString path = dir.filePath(QStringLiteral("broken.fb2"));
    QVERIFY(writeFile(path, bytes));
    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(reader.open(path));
    QCOMPARE(reader.title(), title);
    const QString text = chunkText(reader.chunks());
    QVERIFY2(text.contains(QLatin1String("One")) || text.contains(QLatin1String("just some words")), qPrintable(text));
    // "WA==" is the base64 of the binary "X". Finding it would mean the binary was read as text.
    QVERIFY(!text.contains(QLatin1String("WA=="))); // binaries are images, not text
    // Only the mismatched-tags row contains "One", so the word checks and the nickname check apply
    // to that row alone.
    if (text.contains(QLatin1String("One"))) {
        QVERIFY(text.contains(QLatin1String("two")));
        QVERIFY(text.contains(QLatin1String("three")));
        QVERIFY(!text.contains(QLatin1String("maker")));
    }
}

// Broken before its first word, or binary bytes named like a book: nothing to recover, so the
// open fails and says why, while the history still learns a title.
void TestFb2Reader::malformedBookWithoutTextFails_data()
{
    // The error column holds the exact message. PATH stands for the file's path and is replaced
    // before comparing.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("title");
    QTest::newRow("cut before its first word") << fictionBook("<book-title>Cut</book-title>", "<body><section><p>")
                                               << "Invalid or malformed FictionBook XML" << "Cut";
    QTest::newRow("ten binary bytes") << QByteArray("\x00\x13\x88\xff\x02\x7f\x00\x01\x9c\x04", 10)
                                      << "File contains corrupted, binary, or encrypted data and cannot be read as "
                                         "FictionBook: PATH"
                                      << "cut";
}

// A failed open must leave chunks and hash empty, while loadMetadata on the same file still
// succeeds and supplies a title.
void TestFb2Reader::malformedBookWithoutTextFails()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QString, title);
    const QString path = dir.filePath(QStringLiteral("cut.fb2"));
    QVERIFY(writeFile(path, bytes));
    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(!reader.open(path));
    // replace edits the fetched copy in place. Only the binary row contains PATH; the other
    // message is compared unchanged.
    QCOMPARE(reader.errorString(), error.replace(QLatin1String("PATH"), path));
    QVERIFY(reader.chunks().isEmpty());
    QVERIFY(reader.contentHash().isEmpty());
    QVERIFY(reader.loadMetadata(path));
    QCOMPARE(reader.title(), title);
}

// A book with no body still opens. It yields exactly one chunk, whose id is the file path rather
// than a body id, holding one paragraph with no runs.
void TestFb2Reader::bookWithoutBodyHasOneEmptyChunk()
{
    const QString path = dir.filePath(QStringLiteral("nobody.fb2"));
    QVERIFY(writeFile(path, fictionBook("<book-title>Nobody</book-title>", QByteArray())));
    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(reader.open(path));
    const QList<ContentChunk> chunks = reader.chunks();
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(chunks[0].id, path);
    QCOMPARE(chunks[0].blocks.size(), 1);
    QCOMPARE(chunks[0].blocks[0].kind, int(BlockItem::Paragraph));
    QVERIFY(chunks[0].blocks[0].runs.isEmpty());
}

// Two thousand sections are nested, each opening with its own paragraph. The check picks levels
// from the start, from the middle and at the innermost, and all of them must survive in order.
void TestFb2Reader::deeplyNestedSectionsKeepTheirText()
{
    QByteArray body = "<body>";
    for (int i = 0; i < 2000; ++i)
        body += "<section><p>level" + QByteArray::number(i) + "</p>";
    for (int i = 0; i < 2000; ++i)
        body += "</section>";
    body += "</body>";
    const QString path = dir.filePath(QStringLiteral("deep.fb2"));
    QVERIFY(writeFile(path, fictionBook("<book-title>Deep</book-title>", body)));

    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(reader.open(path));
    const QString text = chunkText(reader.chunks());
    QVERIFY(inOrder(text, {"level0", "level1", "level63", "level64", "level1999"}));
}

// The upper-case ".FB2.ZIP" suffix must still be opened as a zip archive, and its single inner
// .fb2 entry is read as the book.
void TestFb2Reader::zippedBook()
{
    const QString path = dir.filePath(QStringLiteral("Zipped.FB2.ZIP"));
    QVERIFY(TestZip::write(path, {{QStringLiteral("inner.fb2"),
                                   fictionBook("<book-title>Inside</book-title>",
                                               "<body><section><p>Zipped text</p></section></body>")}}));
    Fb2Reader reader(fb2Sources(), QStringLiteral("fb2"));
    QVERIFY(reader.open(path));
    QCOMPARE(reader.title(), QStringLiteral("Inside"));
    QVERIFY(chunkText(reader.chunks()).contains(QLatin1String("Zipped text")));
}

// The error column uses %1 for the path, filled in with QString::arg.
void TestFb2Reader::openErrors_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("fb2Source");
    QTest::addColumn<QString>("error"); // %1 is the path

    QTest::newRow("missing plain file") << "missing.fb2" << true << "Cannot open FB2 file: %1";
    // The .fbz file exists but holds bytes that are not a zip, so the message is the zip one, not
    // the FB2 one.
    QTest::newRow("broken zip") << "broken.fbz" << true << "Cannot open zip archive: %1";
    // Even with a byte source factory that is not Fb2ByteSource, a missing file gives the same FB2
    // open message.
    QTest::newRow("not an FB2 source") << "missing.fb2" << false << "Cannot open FB2 file: %1";
}

// Only .fbz rows get a file written; the other rows open a path that does not exist. open and
// loadMetadata must both fail with the same message, and a failed open leaves no chunks.
void TestFb2Reader::openErrors()
{
    QFETCH(QString, fileName);
    QFETCH(bool, fb2Source);
    QFETCH(QString, error);

    const QString path = dir.filePath(fileName);
    if (fileName.endsWith(QLatin1String(".fbz")))
        QVERIFY(writeFile(path, "not a zip"));
    const SourceFactory factory = fb2Source ? fb2Sources() : fakeSourceFactory(std::make_shared<FakeBook>());

    Fb2Reader reader(factory, QStringLiteral("fb2"));
    QVERIFY(!reader.open(path));
    QCOMPARE(reader.errorString(), error.arg(path));
    QVERIFY(reader.chunks().isEmpty());
    QVERIFY(!reader.loadMetadata(path));
    QCOMPARE(reader.errorString(), error.arg(path));
}

QTEST_GUILESS_MAIN(TestFb2Reader)
#include "tst_fb2reader.moc"

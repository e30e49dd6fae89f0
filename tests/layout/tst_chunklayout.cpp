/*
 * Lays out content chunks and checks the resulting ChunkLayout: line text, line and run geometry,
 * boxes, rules, images, styles, equality and tile edges. Most cases build a ContentChunk from the
 * fixture helpers (chunk, paragraph, containerStart/containerEnd, rule, image) and pass it with a
 * column width to layout(). They then compare texts(), the full ChunkLayoutDump, or single fields
 * of lines, runs and boxes. Expected numbers follow the fixture's metrics: 8 px per character and
 * space at the default 16 px font, with 16 px lines. A few tests drive the engine directly through
 * prepareChunk and layoutPreparedChunk, one with a LineBreakObserver that records the chosen
 * Knuth–Plass lines.
 */
#include "ChunkFixture.h"
#include "ChunkLayoutDump.h"
#include "ChunkLayoutEngine.h"

#include <QTest>

using namespace ChunkFixture;

namespace {

// Tolerance for geometry that is built from sums of fractional widths, where exact comparison
// could fail on rounding alone.
constexpr double Eps = 1e-6;

// Image resolver for the image tests: imageSize looks the URL up in sizes, answers (-1, -1) for an
// unregistered URL, and counts each call so a test can tell whether the layout asked at all.
class FakeResolver final : public IBookImageResolver {
public:
    // Returns a null image; these tests check only positions and sizes, never pixels.
    QImage resolveImage(const QString&) override { return {}; }
    QSizeF imageSize(const QString& url) override
    {
        // Counted before the lookup, so a request for an unregistered URL counts too; images()
        // expects one call when the run lacks a width or a height and none when it gives both.
        ++calls;
        // The (-1, -1) default is the same "unknown" size that the "unknown: an em square" row
        // registers explicitly.
        return sizes.value(url, QSizeF(-1, -1));
    }
    // Natural sizes by URL, filled by the test before layout runs.
    QHash<QString, QSizeF> sizes;
    // Number of imageSize requests since construction.
    int calls = 0;
};

// The text of a layout, line by line, without geometry.
QStringList texts(const ChunkLayout& layout)
{
    QStringList out;
    for (const LayoutLine& line : layout.lines)
        out << ChunkLayoutDump::lineText(layout, line);
    return out;
}

// A box with 8 px margins at the top, bottom and left but none on the right, 2 px borders on all
// four sides and 4 px padding, so its content starts 8 + 2 + 4 = 14 px from the column's left
// edge. The colours let tests check that they reach the LayoutBox and the runs' blockBackground.
BoxStyle framedBox()
{
    BoxStyle box;
    box.marginTop = box.marginBottom = 8;
    box.marginLeft = 8;
    box.borderTop = box.borderBottom = box.borderLeft = box.borderRight = 2;
    box.paddingTop = box.paddingBottom = box.paddingLeft = box.paddingRight = 4;
    box.background = QColor(Qt::yellow);
    box.borderColour = QColor(Qt::blue);
    return box;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds each slot from the slot of the
// same name with "_data" appended; the pairing is by name, so a _data slot need not sit next to
// its test.
class TestChunkLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void goldenDumps_data();
    void goldenDumps();
    void lineGeometry_data();
    void lineGeometry();
    void heightGrowsWithFontSizeAndShrinksWithWidth();
    void breakOpportunities_data();
    void breakOpportunities();
    void looseLineIsStretched_data();
    void looseLineIsStretched();
    void looseLinesSpaceTheirLetters_data();
    void looseLinesSpaceTheirLetters();
    void ideographicLinesAreJustified();
    void dictionaryScriptsBreakBetweenWords_data();
    // Declared between dictionaryScriptsBreakBetweenWords_data and its test; the pairing by name
    // still links each data slot to its own test.
    void overlongWordsBreakAnywhere_data();
    void overlongWordsBreakAnywhere();
    void dictionaryScriptsBreakBetweenWords();
    void splitBoxDrawnAsOne();
    void boxesInsetAndCollapseMargins();
    void images_data();
    void images();
    void imageOnlyLineIsExactlyAsTallAsItsImage();
    void stylesReachTheRuns();
    void raisedRunGrowsTheLine();
    void decorationsRunAcrossSpaces();
    void bookSizesScaleWithTheReaderFontSize();
    void lineHeightOfTheBookAndOfTheReader();
    void alignment_data();
    void alignment();
    void markerAndIndentStartTheFirstLine();
    void unbalancedAndEmptyChunks();
    void ruleStandsOnALine();
    void otherFontSizeIsMeasuredAgain();
    void tileEdgesFallBetweenLines();
    void tileEdgesKeepToTheLimit_data();
    void tileEdgesKeepToTheLimit();
    void metaTypeAndEquality();
};

void TestChunkLayout::goldenDumps_data()
{
    // Each row gives a chunk, a column width and the expected dump: a header line, one "y h x w
    // |text|" line per layout line, then rules, images and boxes. In the first row "aaa bb cccc"
    // is 11 characters, or 88 px, with two spaces that can stretch by 4 each; the 12 px of slack
    // gives ratio 1.5, so the line fills all 100 px. "dd eeeee f" ends the paragraph and keeps its
    // natural 80 px.
    QTest::addColumn<ContentChunk>("content");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("expected");

    // 8 px per character and space; spaces stretch by 4 and shrink by 8/3.
    QTest::newRow("justified paragraph")
        << chunk({paragraph("aaa bb cccc dd eeeee f")}) << 100.0
        << QStringList{"chunk height=32.00 width=100.00", "y=0.00 h=16.00 x=0.00 w=100.00 |aaa bb cccc|",
                       "y=16.00 h=16.00 x=0.00 w=80.00 |dd eeeee f|"};

    // Second row: the left inset is margin 8 + border 2 + padding 4 = 14, leaving a 106 px column.
    // "aaa bb cccc dd" is 112 px, but its three spaces can shrink by 8/3 each to 104, so the line
    // fits and is stretched to 106. With no top padding or top border the first line sits at y =
    // 8. The bottom margin puts the rule's line at 48, and the rule is drawn 1 px high at 48 +
    // 7.5, centred in that 16 px line. "x y" (24 px) centred in 120 starts at 48, and the chunk
    // ends at 64 + 16 = 80.
    BoxStyle box;
    box.marginTop = box.marginBottom = box.marginLeft = 8;
    box.borderLeft = 2;
    box.paddingLeft = 4;
    box.background = QColor(Qt::yellow);
    QTest::newRow("box, rule and centred line")
        << chunk({containerStart(box), paragraph("aaa bb cccc dd eeeee f"), containerEnd(box), rule(Qt::red),
                  paragraph("x y", TextAlign::Center)})
        << 120.0
        << QStringList{"chunk height=80.00 width=120.00",
                       "y=8.00 h=16.00 x=14.00 w=106.00 |aaa bb cccc dd|",
                       "y=24.00 h=16.00 x=14.00 w=56.00 |eeeee f|",
                       "y=48.00 h=16.00 x=0.00 w=120.00 ||",
                       "y=64.00 h=16.00 x=48.00 w=24.00 |x y|",
                       "rule 0.00,55.50 120.00x1.00 #ffff0000",
                       "box 8.00,8.00 112.00x32.00 bg=#ffffff00 border=none l=2.00 t=0.00 b=0.00 r=0.00"};

    // "one" ends at a forced break and keeps its natural 24 px. "two three" does not end the
    // paragraph and is stretched to the full 100 px. The 300 x 150 image is scaled to the column
    // width, keeping its 2:1 aspect, to 100 x 50, and gets a 50 px line of its own, so the height
    // is 16 + 16 + 50 = 82.
    QTest::newRow("line break and an image wider than the column")
        << chunk({paragraph({text("one"), lineBreak(), text("two three"), image("img", 300, 150)})}) << 100.0
        << QStringList{"chunk height=82.00 width=100.00", "y=0.00 h=16.00 x=0.00 w=24.00 |one|",
                       "y=16.00 h=16.00 x=0.00 w=100.00 |two three|",
                       "y=32.00 h=50.00 x=0.00 w=100.00 |[image img]|", "image 0.00,32.00 100.00x50.00 img"};

    // In preformatted text the second line's width of 160 px is 20 characters: eight columns for
    // the tab plus the twelve characters of "if (a)  b();". The empty line between the two text
    // lines still takes 16 px, giving a height of four lines, 64.
    BlockItem pre = paragraph("  int x;\n\tif (a)  b();\n\nend");
    pre.preformatted = true;
    QTest::newRow("preformatted keeps indentation, tabs and blank lines")
        << chunk({pre}) << 400.0
        << QStringList{"chunk height=64.00 width=400.00", "y=0.00 h=16.00 x=0.00 w=64.00 |  int x;|",
                       "y=16.00 h=16.00 x=0.00 w=160.00 |        if (a) b();|",
                       "y=32.00 h=16.00 x=0.00 w=0.00 ||", "y=48.00 h=16.00 x=0.00 w=24.00 |end|"};
}

// Compares the complete dump, so any change to line placement, rule, image or box output breaks a
// golden row.
void TestChunkLayout::goldenDumps()
{
    QFETCH(ContentChunk, content);
    QFETCH(double, width);
    QFETCH(QStringList, expected);
    QCOMPARE(ChunkLayoutDump::full(layout(content, width)), expected);
}

// Rows span narrow to wide columns, prose across several paragraphs, a word far wider than the
// column, and prose inside a framed box, so the invariants in lineGeometry are checked with and
// without insets.
void TestChunkLayout::lineGeometry_data()
{
    QTest::addColumn<ContentChunk>("content");
    QTest::addColumn<double>("width");
    const QString prose = words(120);
    for (double width : {90.0, 150.0, 333.0, 600.0}) {
        QTest::addRow("prose at %d", int(width)) << chunk({paragraph(prose)}) << width;
        QTest::addRow("three paragraphs at %d", int(width))
            << chunk({paragraph(words(30)), paragraph(words(45)), paragraph(words(7))}) << width;
    }
    // Thirty x's make 240 px in a 100 px column; the checks below let such a word either break or
    // stand alone as a single over-wide run.
    QTest::newRow("unbreakable word wider than the column")
        << chunk({paragraph("a b " + QString(30, u'x') + " c d e f g h")}) << 100.0;
    QTest::newRow("boxed prose") << chunk({containerStart(framedBox()), paragraph(prose), containerEnd(framedBox())})
                                 << 200.0;
}

// No line is wider than its column unless it holds a single box that is; a justified line that
// does not end its paragraph and has spaces to stretch fills its column exactly, however loose;
// lines follow one another downwards; fonts carry a pixel size.
void TestChunkLayout::lineGeometry()
{
    QFETCH(ContentChunk, content);
    QFETCH(double, width);
    // An engine with the fixture's fixed metrics, so widths in this test are exact multiples of 8.
    const ChunkLayoutEngine engine = fixedEngine();
    QList<KnuthPlass::Line> breaks; // one per layout line: the rows hold no rules
    // Called once per paragraph with that paragraph's chosen lines; appending them in order makes
    // breaks[i] describe result.lines[i], which the size check below confirms.
    const LineBreakObserver observer = [&](const PreparedParagraph&, const QList<KnuthPlass::Item>&, double,
                                           const QList<KnuthPlass::Line>& lines) { breaks += lines; };
    LayoutParams params;
    params.width = width;
    // The chunk is prepared at 16 px and laid out with the default LayoutParams apart from the
    // width, passing the observer as the third argument.
    const ChunkLayout result = engine.layoutPreparedChunk(engine.prepareChunk(content, 16, nullptr), params, observer);
    QVERIFY(!result.lines.isEmpty());
    QCOMPARE(breaks.size(), result.lines.size());
    // Only the boxed row produces a box. Its content edges are the box rect inset by framedBox's 2
    // px border and 4 px padding; the margin lies outside the rect.
    const double left = result.boxes.isEmpty() ? 0 : result.boxes[0].rect.left() + 2 + 4;
    const double right = result.boxes.isEmpty() ? width : result.boxes[0].rect.right() - 2 - 4;
    double previousBottom = 0;
    int filled = 0;
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        const LayoutLine& line = result.lines[i];
        const QString text = ChunkLayoutDump::lineText(result, line);
        // Lines may be separated by margins but must never overlap the line above.
        QVERIFY2(line.y >= previousBottom - Eps, qPrintable(text));
        previousBottom = line.y + line.height;
        QVERIFY(line.x >= left - Eps);
        // A line made of one run wider than the whole column is the only line allowed past the
        // right edge.
        const bool singleWideBox = line.runs.size() == 1 && line.runs[0].width > right - left;
        if (!singleWideBox)
            QVERIFY2(line.x + line.width <= right + Eps, qPrintable(text));
        for (const LayoutRun& run : line.runs)
            QVERIFY(result.styleOf(run).font.pixelSize() > 0);
        // A line is the last of its paragraph when it is the final break overall, or when the next
        // break starts before this one ends, which happens because each paragraph's break
        // positions start again from its own first item.
        const bool last = i + 1 == breaks.size() || breaks[i + 1].start < breaks[i].end;
        // A ratio below -1 means the line was squeezed past what its spaces can shrink, and 10000
        // marks a line with nothing to stretch; neither is expected to fill the column.
        const bool adjustable = breaks[i].ratio >= -1 && breaks[i].ratio < 10000; // 10000: nothing to stretch
        // Only justified-style lines that are neither last in their paragraph nor unadjustable
        // must start at the left edge and end exactly at the right edge, both by the line's width
        // and by its last run's rectangle.
        if (!last && adjustable) {
            ++filled;
            QCOMPARE(line.x, left);
            QVERIFY2(qAbs(line.x + line.width - right) < Eps, qPrintable(text));
            QVERIFY(qAbs(result.rectOf(line.runs.last()).right() - right) < Eps);
        }
    }
    // In columns of 150 px and wider at least one line must have met the fill check, so the loop
    // cannot pass with nothing checked.
    QVERIFY(filled > 0 || width < 150); // the fill check ran
    // The chunk's height covers the bottom of its last line.
    QVERIFY(result.height >= previousBottom - Eps);
}

// The same two paragraphs are laid out at growing font sizes in a fixed width, then at the default
// size in widths that double each time.
void TestChunkLayout::heightGrowsWithFontSizeAndShrinksWithWidth()
{
    const ContentChunk content = chunk({paragraph(words(200)), paragraph(words(50))});
    double previous = 0;
    for (int fontSize : {10, 16, 24, 40}) {
        const double height = layout(content, 400, fontSize).height;
        // Height must strictly increase with font size: larger glyphs mean taller lines and more
        // of them.
        QVERIFY2(height > previous, qPrintable(QString::number(fontSize)));
        previous = height;
    }
    // Starting from a huge value lets the first width pass; after that each wider column must give
    // a strictly shorter chunk.
    previous = 1e12;
    for (double width : {150.0, 300.0, 600.0, 1200.0}) {
        const double height = layout(content, width).height;
        QVERIFY2(height < previous, qPrintable(QString::number(width)));
        previous = height;
    }
}

// Each row lays out one left-aligned paragraph (see breakOpportunities) and lists the expected
// text of each line.
void TestChunkLayout::breakOpportunities_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("expected");
    // 80 px holds ten characters. "go extra-" with its hyphen is nine characters, 72 px, which is
    // checked at the end of breakOpportunities.
    QTest::newRow("soft hyphen at a break") << QStringLiteral("go extra\u00ADordinary") << 80.0
                                            << QStringList{"go extra-", "ordinary"};
    QTest::newRow("soft hyphen elsewhere") << QStringLiteral("go extra\u00ADordinary") << 400.0
                                           << QStringList{"go extraordinary"};
    // "so well-" is exactly eight characters, 64 px, the full column, so the break after the dash
    // is taken.
    QTest::newRow("after a dash inside a word") << QStringLiteral("so well-known") << 64.0
                                                << QStringList{"so well-", "known"};
    // Too wide for the line, the word breaks where it must, not after its leading dash.
    QTest::newRow("not after a leading dash") << QStringLiteral("-known") << 40.0 << QStringList{"-know", "n"};
    // 40 px holds five characters; the zero-width space allows the break and is itself not drawn.
    QTest::newRow("zero-width space") << QStringLiteral("aaaa\u200Bbbbb") << 40.0 << QStringList{"aaaa", "bbbb"};
    // "a b" plus the no-break space and "c" is 40 px, too wide for 32; the only break allowed is
    // the ordinary space, so "b" and "c" stay together on the second line.
    QTest::newRow("no-break space holds") << QStringLiteral("a b\u00A0c") << 32.0
                                          << QStringList{"a", QStringLiteral("b\u00A0c")};
    // Ten characters fit a line of 80; the eleventh, a full stop, may not start the next line.
    QTest::newRow("ideographs break anywhere")
        << QStringLiteral("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341\u767E\u5343")
        << 80.0
        << QStringList{QStringLiteral("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341"),
                       QStringLiteral("\u767E\u5343")};
    // Putting ten ideographs on line one would start line two with the full stop, so the tenth
    // ideograph moves down with it.
    QTest::newRow("no line starts with a full stop")
        << QStringLiteral("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341\u3002\u5343")
        << 80.0
        << QStringList{QStringLiteral("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D"),
                       QStringLiteral("\u5341\u3002\u5343")};
    // The word joiner between the tenth and the eleventh ideograph forbids that break, so the
    // tenth moves down as well; the joiner is not drawn.
    QTest::newRow("word joiner holds ideographs together")
        << QStringLiteral("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341\u2060\u767E\u5343")
        << 80.0
        << QStringList{QStringLiteral("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D"),
                       QStringLiteral("\u5341\u767E\u5343")};
    // A word joiner later in the word does not remove the earlier break after the dash.
    QTest::newRow("word joiner keeps the break after a dash before it") << QStringLiteral("so well-known\u2060\u2014") << 64.0
                                                                       << QStringList{"so well-", QStringLiteral("known\u2014")};
    // The joiner right after the dash forbids that break. "so well-known" is 104 px in 80, so the
    // break falls at the space and "well-known" fits in exactly 80.
    QTest::newRow("word joiner after a dash holds") << QStringLiteral("so well-\u2060known") << 80.0
                                                    << QStringList{"so", "well-known"};
    // Outside preformatted text a tab and a newline each become an ordinary space.
    QTest::newRow("stray tab and newline are spaces") << QStringLiteral("a\tb\nc") << 400.0
                                                      << QStringList{"a b c"};
}

// The soft hyphen, the zero-width space and the word joiner never reach a run; the hyphen is
// drawn only at a break.
void TestChunkLayout::breakOpportunities()
{
    QFETCH(QString, content);
    QFETCH(double, width);
    QFETCH(QStringList, expected);
    // Left alignment keeps every line at its natural width, so the expected texts do not depend on
    // justification.
    const ChunkLayout result = layout(chunk({paragraph(content, TextAlign::Left)}), width);
    QCOMPARE(texts(result), expected);
    for (const LayoutLine& line : result.lines) {
        // The soft hyphen, the zero-width space and the word joiner must be absent from every
        // run's text.
        for (const LayoutRun& run : line.runs)
            QVERIFY(!result.textOf(run).contains(QChar(0x00AD)) && !result.textOf(run).contains(QChar(0x200B))
                    && !result.textOf(run).contains(QChar(0x2060)));
    }
    // When the soft-hyphen row breaks, line one is "go extra-": nine characters, so its width of
    // 72 includes the drawn hyphen.
    if (content.contains(QChar(0x00AD)) && result.lines.size() == 2) // the hyphen's width shows too
        QCOMPARE(result.lines[0].width, 9 * 8.0);
}

// "a" then a word that only fits on the next line: line one can only be justified with gaps far
// beyond the tolerance, and is stretched all the same (a short line would end the paragraph);
// the last line keeps its natural width, and so does a left-aligned loose line.
void TestChunkLayout::looseLineIsStretched_data()
{
    // Each row gives the alignment, the expected width of line one and the expected x of its
    // second word.
    QTest::addColumn<int>("align");
    QTest::addColumn<double>("firstWidth");
    QTest::addColumn<double>("secondWordX");
    // The letters of "a bb" take a twentieth of an em each (0.8 px) of the slack.
    QTest::newRow("justified") << int(TextAlign::Justify) << 100.0 << 100.0 - 2 * 8.8;
    // Left-aligned, "a bb" keeps its natural 32 px and "bb" starts after "a" and one space, at 16.
    QTest::newRow("left") << int(TextAlign::Left) << 32.0 << 16.0;
}

// Ten x's fill 80 px, and "a bb" plus a space and that word is 120 px, so the word has to start
// line two in both rows.
void TestChunkLayout::looseLineIsStretched()
{
    QFETCH(int, align);
    QFETCH(double, firstWidth);
    QFETCH(double, secondWordX);
    const ChunkLayout result = layout(chunk({paragraph("a bb " + QString(10, u'x'), TextAlign(align))}), 100);
    QCOMPARE(texts(result), (QStringList{"a bb", "xxxxxxxxxx"}));
    QCOMPARE(result.lines[0].width, firstWidth);
    // In the justified row "bb" is two letters of 8.8 px, 8 px plus 0.8 px of spacing each, so it
    // ends exactly at 100 and starts at 100 - 17.6 = 82.4.
    QCOMPARE(result.lines[0].runs[1].x, secondWordX);
    // The last line keeps its natural width in both alignments.
    QCOMPARE(result.lines[1].width, 80.0);
}

void TestChunkLayout::looseLinesSpaceTheirLetters_data()
{
    // In the Hebrew row line one holds two four-letter words, 64 px in 100; with no letter spacing
    // the single space takes all of the remaining 36 px.
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("letterSpacing"); // of the first line
    QTest::addColumn<double>("spaceWidth");    // between its first two words
    // 8 px a character and space; a space stretches by 4. Spaces grow to twice their width
    // (ratio 2) before the letters share the slack, each up to a twentieth of an em (0.8 px).
    // "aaaa bbbb" (72 px) in 80: ratio 1, the spaces alone take the slack.
    QTest::newRow("well set") << QStringLiteral("aaaa bbbb cccccccccc") << 80.0 << 0.0 << 16.0;
    // "aaaa bbbb" (72 px) in 84: 12 px of slack; the space takes 8 (ratio 2), the 8 letters
    // 0.5 px each.
    QTest::newRow("slightly loose") << QStringLiteral("aaaa bbbb cccccccccc") << 84.0 << 0.5 << 16.0;
    // In 100: 28 px; the space takes 8, the letters 0.8 each (6.4 px), the space the remaining
    // 13.6 px too.
    QTest::newRow("loose line") << QStringLiteral("aaaa bbbb cccccccccccc") << 100.0 << 0.8 << 8.0 + 8.0 + 13.6;
    // Hebrew letters are not spaced; the space takes the slack.
    QTest::newRow("not for Hebrew")
        << QStringLiteral("\u05D0\u05D0\u05D0\u05D0 \u05D1\u05D1\u05D1\u05D1 ") + QString(12, QChar(0x05D2)) << 100.0
        << 0.0 << 36.0;
}

// A justified line too loose for its spaces alone gives its letters a little spacing: the line
// still fills the column, its runs are as wide as their letters spaced, and spaces stop growing.
void TestChunkLayout::looseLinesSpaceTheirLetters()
{
    QFETCH(QString, content);
    QFETCH(double, width);
    QFETCH(double, letterSpacing);
    QFETCH(double, spaceWidth);
    // Every row breaks into two lines, with exactly two words on line one.
    const ChunkLayout result = layout(chunk({paragraph(content)}), width);
    QCOMPARE(result.lines.size(), 2);
    const LayoutLine& first = result.lines.first();
    QCOMPARE(first.runs.size(), 2);
    QCOMPARE(first.letterSpacing, letterSpacing);
    // The runs and the space between them must add up to the column. For the loose row, 4 × 8.8 +
    // 29.6 + 4 × 8.8 = 100.
    QCOMPARE(first.runs.first().x + first.runs.first().width + spaceWidth + first.runs.last().width, width);
    for (const LayoutRun& run : first.runs)
        QCOMPARE(run.width, run.textLength * (8 + letterSpacing));
    // The last line ends its paragraph and is never letter-spaced.
    QCOMPARE(result.lines.last().letterSpacing, 0.0);
}

void TestChunkLayout::ideographicLinesAreJustified()
{
    // 95 ideographs at 12 per 100 px line make seven full lines of 84 and a last line of 11.
    const ChunkLayout result = layout(chunk({paragraph(QString(95, QChar(0x6587)))}), 100);
    QCOMPARE(result.lines.size(), 8); // 12 characters of 8 px to a line of 100
    for (qsizetype i = 0; i + 1 < result.lines.size(); ++i) {
        // Each full line is 96 px natural and is justified to exactly 100 by its width and by its
        // last run's right edge.
        QCOMPARE(result.lines[i].width, 100.0);
        QCOMPARE(result.rectOf(result.lines[i].runs.last()).right(), 100.0);
    }
    // The last line keeps its natural 11 × 8 = 88 px.
    QCOMPARE(result.lines.last().width, 11 * 8.0);
}

void TestChunkLayout::dictionaryScriptsBreakBetweenWords_data()
{
    // Each row gives text in a script without spaces, a width, and the expected lines when set
    // left-aligned.
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("expected");
    // ICU's dictionary words, "|" between them (8 px a character, combining marks too):
    // Thai: ภาษา|ไทย|เป็น|ภาษา|ที่|ไม่มี|การ|เว้น|วรรค|ระหว่าง|คำ
    QTest::newRow("Thai")
        << QStringLiteral("ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ") << 100.0
        << QStringList{QStringLiteral("ภาษาไทยเป็น"), QStringLiteral("ภาษาที่ไม่มี"), QStringLiteral("การเว้นวรรค"),
                       QStringLiteral("ระหว่างคำ")};
    // A space between Thai phrases is a space as before.
    QTest::newRow("Thai phrases") << QStringLiteral("ภาษาไทย เป็นภาษา") << 64.0
                                  << QStringList{QStringLiteral("ภาษาไทย"), QStringLiteral("เป็นภาษา")};
    // Lao: ພາສາ|ລາວ|ເປັນ|ພາສາ|ທີ່
    QTest::newRow("Lao") << QStringLiteral("ພາສາລາວເປັນພາສາທີ່") << 64.0
                         << QStringList{QStringLiteral("ພາສາລາວ"), QStringLiteral("ເປັນພາສາ"), QStringLiteral("ທີ່")};
    // Khmer: ភាសាខ្មែរ|គឺជា|ភាសា
    QTest::newRow("Khmer") << QStringLiteral("ភាសាខ្មែរគឺជាភាសា") << 80.0
                           << QStringList{QStringLiteral("ភាសាខ្មែរ"), QStringLiteral("គឺជាភាសា")};
    // Burmese: မြန်မာဘာသာ|စကား|သည်
    QTest::newRow("Burmese") << QStringLiteral("မြန်မာဘာသာစကားသည်") << 88.0
                             << QStringList{QStringLiteral("မြန်မာဘာသာ"), QStringLiteral("စကားသည်")};
}

// Scripts without spaces between words break between dictionary words, with no gap drawn at the
// break; a justified line spreads its slack over its letters, and over its real spaces only.
void TestChunkLayout::dictionaryScriptsBreakBetweenWords()
{
    QFETCH(QString, content);
    QFETCH(double, width);
    QFETCH(QStringList, expected);
    // Left-aligned first, so the line texts and natural widths can be checked without any
    // justification.
    const ChunkLayout left = layout(chunk({paragraph(content, TextAlign::Left)}), width);
    QStringList lines;
    for (const LayoutLine& line : left.lines) {
        QString text;
        for (const LayoutRun& run : line.runs)
            text += left.textOf(run);
        lines << text;
        QVERIFY2(line.width <= width, qPrintable(text));
        // Where the text has spaces, runs must not overlap; where it has none, the check below is
        // the stricter one.
        for (qsizetype r = 1; r < line.runs.size(); ++r) // natural width: the words touch
            QVERIFY(!content.contains(u' ') || line.runs[r].x >= left.rectOf(line.runs[r - 1]).right());
        // With no spaces each run must start exactly where the previous one ended: the dictionary
        // break adds no gap.
        if (!content.contains(u' ')) {
            for (qsizetype r = 1; r < line.runs.size(); ++r)
                QCOMPARE(line.runs[r].x, left.rectOf(line.runs[r - 1]).right());
        }
    }
    QCOMPARE(lines, expected);

    // Justification must not change where the lines break, only how their slack is shared.
    const ChunkLayout justified = layout(chunk({paragraph(content)}), width);
    QCOMPARE(justified.lines.size(), left.lines.size());
    for (qsizetype i = 0; i + 1 < justified.lines.size(); ++i) {
        const LayoutLine& line = justified.lines[i];
        if (line.runs.size() < 2)
            continue; // one word: nothing to share the slack
        // Each justified line must stay inside the column.
        QVERIFY(justified.rectOf(line.runs.last()).right() <= width + 1e-9);
        // Letter spacing stays at or below 0.8 px, a twentieth of the 16 px em.
        QVERIFY(line.letterSpacing <= 0.8);
        for (qsizetype r = 1; r < line.runs.size(); ++r) {
            const double gap = line.runs[r].x - justified.rectOf(line.runs[r - 1]).right();
            // A gap between runs is either a real space, at least its natural 8 px, or zero at a
            // dictionary break.
            QVERIFY(content.contains(u' ') ? gap >= 8 - 1e-9 : qFuzzyIsNull(gap));
        }
    }
}

void TestChunkLayout::overlongWordsBreakAnywhere_data()
{
    // Each row gives whole blocks, so preformatted and right-to-left paragraphs can be tested as
    // well as plain ones.
    QTest::addColumn<QList<BlockItem>>("blocks");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("expected");
    // 8 px a character: 12 to a line of 100. An address breaks after its separators before
    // anywhere else.
    QTest::newRow("long URL breaks after its separators")
        << QList<BlockItem>{paragraph(QStringLiteral("see http://example.org/a/very/long/path end"))} << 100.0
        << QStringList{"see http://", "example.org/", "a/very/long/", "path end"};
    // The 21 letters after "example.org/" have no separator to break at and are cut into pieces of
    // 10 and 11 letters, each inside the 12-character column.
    QTest::newRow("a piece of an address wider than the column is cut")
        << QList<BlockItem>{paragraph(QStringLiteral("see http://example.org/averyveryverylongpath end"))} << 100.0
        << QStringList{"see http://", "example.org/", "averyveryv", "erylongpath", "end"};
    // "abcdefghijkl" is twelve letters, 96 px, which fits a line of its own, so it moves down
    // whole rather than being cut.
    QTest::newRow("a word that fits a line of its own stays whole")
        << QList<BlockItem>{paragraph(QStringLiteral("a abcdefghijkl b"))} << 100.0
        << QStringList{"a", "abcdefghijkl", "b"};
    // Eleven of the twelve places filled: the next accented letter takes two.
    QTest::newRow("accents stay on their letters")
        << QList<BlockItem>{paragraph(QString(9, u'x') + QStringLiteral("e\u0301").repeated(4))} << 100.0
        << QStringList{QStringLiteral("xxxxxxxxxe\u0301"), QStringLiteral("e\u0301").repeated(3)};
    // The compound is one word across two runs of different weight, and it is cut after twelve
    // characters regardless of where the style changes.
    TextStyle bold;
    bold.weight = 700;
    QTest::newRow("compound of two styles")
        << QList<BlockItem>{paragraph({text(QStringLiteral("Donaudampf")), text(QStringLiteral("schifffahrt"), bold)})}
        << 100.0 << QStringList{"Donaudampfsc", "hifffahrt"};
    // Preformatted code has no spaces that may break and is cut every twelve characters, including
    // the spaces inside each piece.
    BlockItem code = paragraph(QStringLiteral("int x = aVeryLongFunctionName(arg);"));
    code.preformatted = true;
    QTest::newRow("long code line") << QList<BlockItem>{code} << 100.0
                                    << QStringList{"int x = aVer", "yLongFunctio", "nName(arg);"};
    // A hundred lines of one unbreakable run: it breaks a few dozen times a line (every third
    // letter of a 32nd of the line), not between every two letters, and still nothing is lost.
    const QString run(100 * 100, u'x');
    QStringList lines(100, QString(99, u'x'));
    lines.append(QString(100, u'x')); // 33 pieces and the last letter
    QTest::newRow("a run of a hundred lines") << QList<BlockItem>{paragraph(run)} << 800.0 << lines;
    // Twenty of one Hebrew letter, a space, then three of another in a right-to-left paragraph:
    // line one takes twelve of the long word, and line two lists the short word first, then the
    // space, then the remaining eight letters.
    BlockItem hebrew = paragraph(QString(20, QChar(0x05D0)) + QStringLiteral(" ") + QString(3, QChar(0x05D1)));
    hebrew.style.direction = TextDirection::RightToLeft;
    QTest::newRow("right-to-left word") << QList<BlockItem>{hebrew} << 100.0
                                        << QStringList{QString(12, QChar(0x05D0)),
                                                       QString(3, QChar(0x05D1)) + QStringLiteral(" ") + QString(8, QChar(0x05D0))};
}

// A word wider than the column breaks between grapheme clusters so that every piece fits and
// nothing is lost; a word that fits a line of its own is not broken.
void TestChunkLayout::overlongWordsBreakAnywhere()
{
    QFETCH(QList<BlockItem>, blocks);
    QFETCH(double, width);
    QFETCH(QStringList, expected);
    // Besides the expected lines, the checks below require every run to lie inside the column and
    // no text to be lost.
    const ChunkLayout result = layout(chunk(blocks), width);
    QCOMPARE(texts(result), expected);
    QString drawn;
    for (const LayoutLine& line : result.lines) {
        for (const LayoutRun& run : line.runs) {
            // Every run, including the pieces of a cut word, lies between 0 and the column width.
            QVERIFY(result.rectOf(run).right() <= width + 1e-9);
            QVERIFY(run.x >= -1e-9);
            drawn += result.textOf(run);
        }
    }
    QString source;
    for (const BlockItem& block : blocks) {
        for (const InlineRun& run : block.runs)
            source += run.text;
    }
    // Spaces are removed from both sides because a break can drop the space it falls on.
    source.remove(u' ');
    drawn.remove(u' ');
    // The right-to-left row's lines are listed in a different order from the source text, so only
    // the left-to-right rows are compared character for character.
    if (blocks.first().style.direction != TextDirection::RightToLeft)
        QCOMPARE(drawn, source);
}

// A box cut between two chunks: the upper chunk's box reaches its bottom without a bottom edge,
// the lower chunk's box starts at its top without a top edge.
void TestChunkLayout::splitBoxDrawnAsOne()
{
    // The upper chunk closes the box with upperEnd, which has no bottom margin, padding or border;
    // the lower chunk opens it with lowerStart, which has no top ones. Together they describe one
    // box cut at the chunk boundary.
    const BoxStyle box = framedBox();
    BoxStyle upperEnd = box;
    upperEnd.marginBottom = upperEnd.paddingBottom = upperEnd.borderBottom = 0;
    BoxStyle lowerStart = box;
    lowerStart.marginTop = lowerStart.paddingTop = lowerStart.borderTop = 0;
    BlockItem spaced = paragraph(words(20));
    // Margins of 10 px above and below the paragraph inside the box.
    const BoxStyle paragraphMargins = [] {
        BoxStyle margins;
        margins.marginTop = margins.marginBottom = 10;
        return margins;
    }();

    const ChunkLayout upper = layout(chunk({containerStart(box), containerStart(paragraphMargins), spaced,
                                            containerEnd(paragraphMargins), containerEnd(upperEnd)}),
                                     300);
    const ChunkLayout lower = layout(chunk({containerStart(lowerStart), containerStart(paragraphMargins), spaced,
                                            containerEnd(paragraphMargins), containerEnd(box)},
                                           1),
                                     300);
    QCOMPARE(upper.boxes.size(), 1);
    QCOMPARE(lower.boxes.size(), 1);
    const LayoutBox& top = upper.boxes[0];
    const LayoutBox& bottom = lower.boxes[0];
    // The upper half starts below the 8 px top margin and keeps its 2 px top border, with no
    // bottom edge, and reaches the chunk's bottom.
    QCOMPARE(top.rect.top(), 8.0);
    QCOMPARE(top.top, 2.0);
    QCOMPARE(top.bottom, 0.0);
    QCOMPARE(top.rect.bottom(), upper.height);
    // The lower half starts at the chunk's top with no top edge and keeps its 2 px bottom border.
    QCOMPARE(bottom.rect.top(), 0.0);
    QCOMPARE(bottom.top, 0.0);
    QCOMPARE(bottom.bottom, 2.0);
    QCOMPARE(bottom.rect.bottom() + 8, lower.height + 8); // bottom margin dropped at the chunk's end
    // Both halves share left edge, width and side borders, so drawn one above the other they look
    // like a single box.
    QCOMPARE(top.rect.left(), bottom.rect.left());
    QCOMPARE(top.rect.width(), bottom.rect.width());
    QCOMPARE(top.left, bottom.left);
    QCOMPARE(top.right, bottom.right);
    // The paragraph's own margin shows once, inside the lower half, not at the cut twice.
    QCOMPARE(lower.lines[0].y, 10.0);
    // The upper chunk ends exactly at its last line: neither the paragraph's bottom margin nor the
    // box's bottom edges are added at the cut.
    QCOMPARE(upper.lines.last().y + upper.lines.last().height, upper.height);
}

void TestChunkLayout::boxesInsetAndCollapseMargins()
{
    BoxStyle margins;
    margins.marginTop = 16;
    margins.marginBottom = 12;
    // Two boxes with 16 px top and 12 px bottom margins and no borders, each around a one-line
    // paragraph.
    const ChunkLayout result = layout(chunk({containerStart(margins), paragraph("one"), containerEnd(margins),
                                             containerStart(margins), paragraph("two"), containerEnd(margins)}),
                                      200);
    QCOMPARE(result.lines.size(), 2);
    QCOMPARE(result.lines[0].y, 16.0);
    QCOMPARE(result.lines[1].y, 16.0 + 16 + 16); // 12 and 16 collapse to 16
    QCOMPARE(result.height, 64.0);               // the trailing 12 is dropped
    QVERIFY(result.boxes.isEmpty());             // margins alone draw nothing

    const BoxStyle framed = framedBox();
    // A framed box around forty words in a 200 px column.
    const ChunkLayout boxed =
        layout(chunk({containerStart(framed), paragraph(words(40)), containerEnd(framed)}), 200);
    QCOMPARE(boxed.boxes.size(), 1);
    const LayoutBox& box = boxed.boxes[0];
    // The rect starts after the 8 px margins, spans 200 - 8 = 192 px since there is no right
    // margin, and ends after the last line plus 4 px padding and 2 px border.
    QCOMPARE(box.rect, QRectF(8, 8, 192, boxed.lines.last().y + 16 + 6 - 8));
    // Content starts at margin 8 + border 2 + padding 4 = 14, both downwards and across.
    QCOMPARE(boxed.lines[0].y, 8.0 + 2 + 4);
    QCOMPARE(boxed.lines[0].x, 8.0 + 2 + 4);
    // The chunk ends at the box's bottom: its 8 px bottom margin is dropped at the chunk's end.
    QCOMPARE(boxed.height, box.rect.bottom());
    QCOMPARE(boxed.styleOf(boxed.lines[0].runs[0]).blockBackground.toColor(), QColor(Qt::yellow));
    QCOMPARE(box.borderColour, QColor(Qt::blue));
    // Four 2 px borders add up to 8.
    QCOMPARE(box.left + box.top + box.bottom + box.right, 8.0);
}

void TestChunkLayout::images_data()
{
    // Each row gives the image run, the natural size the resolver reports, and the size the image
    // must be drawn at in a 200 px column.
    QTest::addColumn<InlineRun>("run");
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("given size") << image("i", 120, 80) << QSizeF(-1, -1) << QSizeF(120, 80);
    // 800 x 400 is scaled down to the 200 px column, keeping its 2:1 aspect: 200 x 100.
    QTest::newRow("wider than the column keeps its aspect") << image("i", 800, 400) << QSizeF(-1, -1)
                                                             << QSizeF(200, 100);
    // The fourth argument limits the width to 50, and the 1:2 aspect sets the height to 100.
    QTest::newRow("max width") << image("i", 150, 300, 50) << QSizeF(-1, -1) << QSizeF(50, 100);
    QTest::newRow("natural size") << image("i", -1, -1) << QSizeF(60, 30) << QSizeF(60, 30);
    // Only the width is given, so the natural 2:1 aspect sets the height: 100 / 2 = 50.
    QTest::newRow("width given, natural aspect") << image("i", 100, -1) << QSizeF(60, 30) << QSizeF(100, 50);
    // Only the height is given: 90 × 2 = 180 wide.
    QTest::newRow("height given, natural aspect") << image("i", -1, 90) << QSizeF(60, 30) << QSizeF(180, 90);
    // With no size from the run or the resolver, the image is drawn as a square of the 16 px em.
    QTest::newRow("unknown: an em square") << image("i", -1, -1) << QSizeF(-1, -1) << QSizeF(16, 16);
}

void TestChunkLayout::images()
{
    QFETCH(InlineRun, run);
    QFETCH(QSizeF, natural);
    QFETCH(QSizeF, expected);
    FakeResolver resolver;
    resolver.sizes.insert(QStringLiteral("i"), natural);
    const ChunkLayout result = layout(chunk({paragraph({run})}), 200, 16, 1.0, &resolver);
    QCOMPARE(result.images.size(), 1);
    QCOMPARE(result.images[0].source, QStringLiteral("i"));
    QCOMPARE(result.images[0].rect.size(), expected);
    // The resolver is consulted once when the run lacks a width or a height, and never when it
    // gives both.
    QCOMPARE(resolver.calls, run.width > 0 && run.height > 0 ? 0 : 1);
}

void TestChunkLayout::imageOnlyLineIsExactlyAsTallAsItsImage()
{
    // Two images 100 px wide in a 150 px column cannot share a line, so each takes its own.
    InlineRun inverted = image("b", 100, 60);
    inverted.invert = 0.5;
    const ChunkLayout result =
        layout(chunk({paragraph({image("a", 100, 40), inverted}), paragraph("after")}), 150);
    QCOMPARE(texts(result), (QStringList{"[image a]", "[image b]", "after"}));
    // An image without an invert setting keeps 0.
    QCOMPARE(result.images[0].invert, 0.0);
    QCOMPARE(result.images[1].invert, 0.5); // drawn inverted as the book asks
    QCOMPARE(result.lines[0].height, 40.0);
    QCOMPARE(result.lines[1].height, 60.0);
    // Image-only lines are exactly as tall as their images, 40 and 60, so the second image starts
    // at y = 40. With the 16 px text line the chunk is 40 + 60 + 16 = 116.
    QCOMPARE(result.images[1].rect, QRectF(0, 40, 100, 60));
    QCOMPARE(result.height, 116.0);
}

void TestChunkLayout::stylesReachTheRuns()
{
    // Sets every style attribute at once, so a single run can show each one reaching the drawn
    // font and style.
    TextStyle style;
    style.families = QStringList{"monospace", "serif"};
    style.weight = 700;
    style.italic = true;
    style.smallCaps = true;
    style.colour = QColor(Qt::red);
    style.background = QColor(Qt::green);
    style.link = style.underline = style.lineThrough = style.overline = true;
    style.textTransform = TextStyle::Uppercase;
    style.letterSpacing = 2;
    const ChunkLayout result = layout(chunk({paragraph({text("hello", style)})}), 400);
    const LayoutRun& run = result.lines[0].runs[0];
    const LayoutStyle& drawn = result.styleOf(run);
    QCOMPARE(result.textOf(run), QStringLiteral("HELLO"));
    // Five letters, each 8 px plus 2 px of letter spacing: 50.
    QCOMPARE(run.width, 5 * (8.0 + 2));
    // Only the first family is checked, the one listed first in the style.
    QCOMPARE(drawn.font.families().value(0), QStringLiteral("monospace"));
    QCOMPARE(drawn.font.weight(), QFont::Bold);
    QVERIFY(drawn.font.italic());
    QCOMPARE(drawn.font.capitalization(), QFont::SmallCaps);
    QCOMPARE(drawn.font.pixelSize(), 16);
    QVERIFY(!drawn.font.underline()); // the painter draws decorations itself
    QCOMPARE(drawn.colour.toColor(), QColor(Qt::red));
    QCOMPARE(drawn.background.toColor(), QColor(Qt::green));
    QVERIFY(drawn.link && drawn.underline && drawn.lineThrough && drawn.overline);

    // Capitalize upper-cases the first letter of each word and Lowercase lowers all of "MAN",
    // across two runs on one line.
    TextStyle capitalize;
    capitalize.textTransform = TextStyle::Capitalize;
    TextStyle lower;
    lower.textTransform = TextStyle::Lowercase;
    QCOMPARE(texts(layout(chunk({paragraph({text("the old ", capitalize), text("MAN", lower)})}), 400)),
             QStringList{"The Old man"});
}

void TestChunkLayout::raisedRunGrowsTheLine()
{
    // A 10 px run raised by 8 px above the line's baseline.
    TextStyle sup;
    sup.size = 10;
    sup.baselineShift = 8;
    const ChunkLayout plain = layout(chunk({paragraph("x")}), 200);
    const ChunkLayout raised = layout(chunk({paragraph({text("x "), text("2", sup)})}), 200);
    const LayoutLine& line = raised.lines[0];
    // The raised run's baseline lies exactly 8 px above the line's.
    QCOMPARE(line.runs[1].baseline, line.baseline - 8);
    // The line grows taller than a plain line so that the raised run fits, and the run's rectangle
    // does not reach above the line's top.
    QVERIFY(line.height > plain.lines[0].height);
    QVERIFY(raised.rectOf(line.runs[1]).top() >= line.y - Eps);
}

void TestChunkLayout::decorationsRunAcrossSpaces()
{
    TextStyle link;
    link.link = link.underline = true;
    // An underlined link of two words between plain text.
    const ChunkLayout result = layout(chunk({paragraph({text("see "), text("the link", link), text(" here")})}), 400);
    const QList<LayoutRun>& runs = result.lines[0].runs;
    // The space inside the link becomes a run of its own with no text, so the underline is drawn
    // across the gap; the plain spaces make no run.
    QCOMPARE(runs.size(), 5); // see | the | (underlined gap) | link | here
    QVERIFY(result.textOf(runs[2]).isEmpty() && result.styleOf(runs[2]).underline);
    // The gap run spans exactly from the end of "the" to the start of "link".
    QCOMPARE(result.rectOf(runs[2]).left(), result.rectOf(runs[1]).right());
    QCOMPARE(result.rectOf(runs[2]).right(), result.rectOf(runs[3]).left());
}

void TestChunkLayout::bookSizesScaleWithTheReaderFontSize()
{
    // At a reader font of 24 px, book sizes scale by 24 / 16 = 1.5: 32 becomes 48, and size 0
    // takes the reader's own 24.
    TextStyle big;
    big.size = 32;
    TextStyle readers;
    readers.size = 0; // the reader's own size
    BoxStyle margins;
    margins.marginTop = 16;
    margins.borderLeft = 1;
    margins.paddingLeft = 10;
    BlockItem indented = paragraph({text("a", big), text("b", readers)});
    indented.indent = 20;
    const ChunkLayout result = layout(chunk({containerStart(margins), indented, containerEnd(margins)}), 600, 24);
    const LayoutLine& line = result.lines[0];
    QCOMPARE(result.styleOf(line.runs[0]).font.pixelSize(), 48);
    QCOMPARE(result.styleOf(line.runs[1]).font.pixelSize(), 24);
    // The 16 px margin scales to 24.
    QCOMPARE(line.y, 16 * 1.5);              // margins scale
    // The 1 px border stays unscaled, while the 10 px padding becomes 15 and the 20 px indent 30,
    // so the first run starts at 46.
    QCOMPARE(line.runs[0].x, 1 + 15 + 30.0); // the border stays, padding and indent scale
}

void TestChunkLayout::lineHeightOfTheBookAndOfTheReader()
{
    BlockItem book = paragraph(words(40));
    // The fourth argument of layout is the reader's line height, 1.5 here; the book's own line
    // height of 2 overrides it, so lines are 32 px apart.
    book.lineHeight = 2; // twice the paragraph's 16 px
    const ChunkLayout bookSpaced = layout(chunk({book}), 200, 16, 1.5);
    QCOMPARE(bookSpaced.lines[1].y - bookSpaced.lines[0].y, 32.0);
    const ChunkLayout readerSpaced = layout(chunk({paragraph(words(40))}), 200, 16, 1.5);
    // Without a book line height the reader's 1.5 applies: 24 px lines.
    QCOMPARE(readerSpaced.lines[1].y - readerSpaced.lines[0].y, 24.0);
    QCOMPARE(readerSpaced.lines[0].baseline, 4 + 12.0); // half the extra 8 px above the text
    const ChunkLayout tight = layout(chunk({paragraph(words(40))}), 200, 16, 0.5);
    QCOMPARE(tight.lines[1].y - tight.lines[0].y, 8.0);
}

void TestChunkLayout::alignment_data()
{
    // Each row gives the alignment and where "abc", 24 px, must start in a 100 px column.
    QTest::addColumn<int>("align");
    QTest::addColumn<double>("x");
    // A one-line justified paragraph has only a last line, which is set like left alignment.
    QTest::newRow("justify: last line left") << int(TextAlign::Justify) << 0.0;
    QTest::newRow("left") << int(TextAlign::Left) << 0.0;
    // Centred: (100 - 24) / 2 = 38. Right: 100 - 24 = 76.
    QTest::newRow("center") << int(TextAlign::Center) << 38.0;
    QTest::newRow("right") << int(TextAlign::Right) << 76.0;
}

void TestChunkLayout::alignment()
{
    QFETCH(int, align);
    QFETCH(double, x);
    const ChunkLayout result = layout(chunk({paragraph("abc", TextAlign(align))}), 100);
    QCOMPARE(result.lines[0].x, x);
    QCOMPARE(result.lines[0].runs[0].x, x);
    // The width stays natural in every row; only x changes with the alignment.
    QCOMPARE(result.lines[0].width, 24.0);
}

void TestChunkLayout::markerAndIndentStartTheFirstLine()
{
    BlockItem item = paragraph(words(30));
    // A marker of two characters and a 24 px indent on a paragraph that runs to several lines.
    item.marker = QStringLiteral("\u2022 ");
    item.indent = 24;
    const ChunkLayout result = layout(chunk({item}), 200);
    QVERIFY(result.lines.size() > 1);
    const LayoutRun& marker = result.lines[0].runs[0]; // drawn with the first word
    QCOMPARE(result.textOf(marker), QStringLiteral("\u2022 a"));
    QCOMPARE(marker.x, 24.0);
    // The marker and the first word make one run of three characters at x = 24.
    QCOMPARE(marker.width, 3 * 8.0);
    // The indent applies to the first line only; line two starts at 0.
    QCOMPARE(result.lines[1].runs[0].x, 0.0);
}

void TestChunkLayout::unbalancedAndEmptyChunks()
{
    const BoxStyle box = framedBox();
    // Closing containers without an opening one are ignored: the text is set and no box is drawn.
    const ChunkLayout stray = layout(chunk({containerEnd(box), paragraph("text"), containerEnd(box)}), 200);
    QCOMPARE(texts(stray), QStringList{"text"});
    QVERIFY(stray.boxes.isEmpty());

    // A box that is opened but never closed still draws, and runs to the chunk's bottom.
    const ChunkLayout unclosed = layout(chunk({containerStart(box), paragraph("text")}), 200);
    QCOMPARE(unclosed.boxes.size(), 1);
    QCOMPARE(unclosed.boxes[0].rect.bottom(), unclosed.height);

    // An empty chunk, one holding only an empty container, and a paragraph without runs all give
    // no lines, and the first two give zero height.
    QCOMPARE(layout(chunk({}), 200).lines.size(), 0);
    QCOMPARE(layout(chunk({}), 200).height, 0.0);
    const ChunkLayout containersOnly = layout(chunk({containerStart({}), containerEnd({})}), 200);
    QVERIFY(containersOnly.lines.isEmpty());
    QCOMPARE(containersOnly.height, 0.0);
    QCOMPARE(layout(chunk({BlockItem()}), 200).lines.size(), 0); // a paragraph without runs

    const ChunkLayoutEngine engine = fixedEngine();
    // A default PreparedChunk is empty and lays out to no lines, even with default LayoutParams.
    QVERIFY(ChunkLayoutEngine::PreparedChunk().isEmpty());
    const ChunkLayout fromNothing = engine.layoutPreparedChunk(ChunkLayoutEngine::PreparedChunk(), LayoutParams());
    QVERIFY(fromNothing.lines.isEmpty());
}

void TestChunkLayout::ruleStandsOnALine()
{
    // A rule alone in a 300 px column.
    const ChunkLayout result = layout(chunk({rule(QColor(Qt::red))}), 300);
    QCOMPARE(result.lines.size(), 1);
    QVERIFY(result.lines[0].runs.isEmpty());
    QCOMPARE(result.rules.size(), 1);
    // The rule gets a 16 px line with no runs and is drawn 1 px high at (16 - 1) / 2 = 7.5, across
    // the full width.
    QCOMPARE(result.rules[0].rect, QRectF(0, 7.5, 300, 1));
    QCOMPARE(result.rules[0].colour, QColor(Qt::red));
    QCOMPARE(result.height, 16.0);
}

void TestChunkLayout::otherFontSizeIsMeasuredAgain()
{
    const ContentChunk content = chunk({paragraph(words(60))});
    const ChunkLayoutEngine engine = fixedEngine();
    LayoutParams params;
    params.width = 300;
    params.fontSize = 24;
    // The same chunk is prepared at 24 and at 16 and both are laid out with fontSize 24; the
    // layout prepared at the other size must equal the direct one.
    const ChunkLayout direct = engine.layoutPreparedChunk(engine.prepareChunk(content, 24, nullptr), params);
    const ChunkLayout again = engine.layoutPreparedChunk(engine.prepareChunk(content, 16, nullptr), params);
    QCOMPARE(again, direct);
}

void TestChunkLayout::tileEdgesFallBetweenLines()
{
    // About 3000 words plus a 100 x 3000 image in a 100 px column, so the chunk is far taller than
    // one 1000 px tile.
    const ChunkLayout tall = layout(chunk({paragraph(words(3000)), paragraph({image("big", 100, 3000)})}), 100);
    QVERIFY(tall.height > 3 * 1000);
    const QList<double> edges = tall.tileEdges(1000);
    QVERIFY(!edges.isEmpty());
    double top = 0;
    for (double edge : edges) {
        // Edges must increase, with no tile taller than 1000.
        QVERIFY(edge > top);
        QVERIFY(edge - top <= 1000 + Eps);
        // Each edge lies at a line's top, or inside the image, which is too tall for one tile and
        // has to be cut somewhere within it.
        const bool lineTop = std::any_of(tall.lines.cbegin(), tall.lines.cend(),
                                         [edge](const LayoutLine& line) { return qAbs(line.y - edge) < Eps; });
        const bool insideImage = edge > tall.images[0].rect.top() && edge < tall.images[0].rect.bottom();
        QVERIFY(lineTop || insideImage);
        top = edge;
    }
    // The part below the last edge also fits in one tile.
    QVERIFY(tall.height - top <= 1000 + Eps);
    // A chunk that fits in one tile of the default height has no edges.
    QVERIFY(layout(chunk({paragraph("short")}), 100).tileEdges().isEmpty());
}

// A picture taller than several tiles below a line of fractional height: the cuts inside it are
// measured from that fractional top, where adding the tile height rounds past the limit.
void TestChunkLayout::tileEdgesKeepToTheLimit_data()
{
    // Each row places the picture at a fractional top, including one far down the page where
    // doubles have little precision left over.
    QTest::addColumn<double>("pictureTop");
    for (const double top : {0.3, 2.2, 7.7, 17.3, 33.33, 16194.3})
        QTest::addRow("picture at %g", top) << top;
}

void TestChunkLayout::tileEdgesKeepToTheLimit()
{
    QFETCH(double, pictureTop);
    ChunkLayout tall;
    LayoutLine text;
    text.height = pictureTop;
    LayoutLine picture;
    picture.y = pictureTop;
    picture.height = 5 * ChunkLayout::kMaxTileHeight + 0.5;
    tall.lines = {text, picture};
    tall.height = picture.y + picture.height;
    double top = 0;
    const QList<double> edges = tall.tileEdges();
    // The picture alone needs six tiles, so there must be at least six edges.
    QVERIFY(edges.size() >= 6);
    for (double edge : edges) {
        // Compared with no tolerance: every tile must keep exactly to kMaxTileHeight, so a cut
        // inside the picture may not round past it.
        QVERIFY2(edge - top <= ChunkLayout::kMaxTileHeight, qPrintable(QString::number(edge - top, 'g', 17)));
        top = edge;
    }
    QVERIFY(tall.height - top <= ChunkLayout::kMaxTileHeight);
}

void TestChunkLayout::metaTypeAndEquality()
{
    // Registration makes ChunkLayout known by name, so it can be wrapped in a QVariant and read
    // back.
    registerChunkLayoutMetaType();
    QVERIFY(QMetaType::fromName("ChunkLayout").isValid());
    // A layout with text, a rule and an image, so the round trip and the equality checks cover
    // lines, rules and images.
    const ChunkLayout result = layout(chunk({paragraph(words(20)), rule(), paragraph({image("i", 20, 20)})}), 200);
    const QVariant variant = QVariant::fromValue(result);
    QVERIFY(variant.canConvert<ChunkLayout>());
    QCOMPARE(variant.value<ChunkLayout>(), result);

    ChunkLayout nudged = result;
    // A change of 1e-14 falls within the relative tolerance of the equality operator, while 1e-3
    // does not.
    nudged.lines[0].runs[1].x += 1e-14;
    QCOMPARE(nudged, result); // within the relative rule
    nudged.lines[0].runs[1].x += 1e-3;
    QVERIFY(!(nudged == result));
    ChunkLayout recoloured = result;
    // Equality also compares rule colours, not just geometry.
    recoloured.rules[0].colour = QColor(Qt::red);
    QVERIFY(!(recoloured == result));
}

// Runs the slots under a QCoreApplication; no GUI application is created.
QTEST_GUILESS_MAIN(TestChunkLayout)
#include "tst_chunklayout.moc"

/*
 * Qt Test cases for line breaking: hyphenation, word-break, UAX #14 rules, text-align-last,
 * justification without gaps inside words, grapheme clusters, full-width transforms, address
 * breaks, and agreement with ICU on prose. Most cases build blocks with the ChunkFixture helpers,
 * lay them out at a given width, and compare each line's text, position or width. The file
 * comment's metric of 8 px per UTF-16 unit lets expected widths be worked out by counting
 * characters. initTestCase must run first, because the hyphenation cases depend on the dictionary
 * folder it sets.
 */
#include "BreakOpportunities.h"
#include "ChunkFixture.h"
#include "ChunkLayoutDump.h"
#include "GraphemeClusters.h"
#include "Hyphenator.h"
#include "IcuBreakIterator.h"

#include <QRandomGenerator>

#include <QTemporaryDir>
#include <QTest>

using namespace ChunkFixture;

namespace {

// 8 px a character (each UTF-16 unit), space and hyphen; a space stretches by 4; at 16 px a
// letter takes at most 0.8 px of spacing.
constexpr double kMaxLetterSpacing = 0.8;

// Turns a layout into one string per line, so a breaking result compares as a plain list; a layout
// with no lines gives an empty list.
QStringList texts(const ChunkLayout& layout)
{
    QStringList out;
    for (const LayoutLine& line : layout.lines)
        out << ChunkLayoutDump::lineText(layout, line);
    return out;
}

// The default language "xx" matches the hyph_xx.dic dictionary that initTestCase writes, so
// AutoHyphens finds patterns unless another language is passed.
TextStyle styled(int hyphens, const QString& language = QStringLiteral("xx"), bool breakAll = false)
{
    TextStyle style;
    style.hyphens = hyphens;
    style.language = language;
    style.breakAll = breakAll;
    return style;
}

// At 8 px a unit, "aaa bb cccc" is 88 px and adding " dd" would make 112, so a 100 px column
// always breaks after "cccc"; justifying that first line spreads the 12 spare px over its two
// spaces.
BlockItem lastAligned(int alignLast, TextAlign align = TextAlign::Justify)
{
    BlockItem block = paragraph(QStringLiteral("aaa bb cccc dd eeeee f"), align);
    block.alignLast = alignLast;
    return block;
}

// Eight flags, 32 UTF-16 units, 256 px: at 100 px a line holds at most three whole flags.
const QString kFlags = QStringLiteral("🇫🇷🇩🇪🇯🇵🇹🇭🇧🇷🇺🇦🇬🇧🇺🇸");
const QString kFamily = QStringLiteral("👨‍👩‍👧‍👦");

} // namespace

class TestLineBreaks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void breakFamilies_data();
    void breakFamilies();
    void lastLineAlignment_data();
    void lastLineAlignment();
    void justifiedLinesOpenNoGapsInsideWords_data();
    void justifiedLinesOpenNoGapsInsideWords();
    void clustersStayWhole_data();
    void clustersStayWhole();
    void fullWidthTransform();
    void addresses_data();
    void addresses();
    void proseBreaksAsIcuDoes();

private:
    // Lives as long as the test object, so the folder given to Hyphenator stays on disk for every
    // test function and is removed with it.
    QTemporaryDir m_dictionaries;
};

void TestLineBreaks::initTestCase()
{
    // A language of one pattern: a hyphen may go between "a" and "t".
    QVERIFY(m_dictionaries.isValid());
    QFile dictionary(m_dictionaries.filePath(QStringLiteral("hyph_xx.dic")));
    QVERIFY(dictionary.open(QIODevice::WriteOnly));
    // Each minimum of 2 keeps at least two letters on either side of any hyphen.
    dictionary.write("UTF-8\nLEFTHYPHENMIN 2\nRIGHTHYPHENMIN 2\na1t\n");
    dictionary.close();
    // Set before any layout that asks for automatic hyphens; QTest runs initTestCase before the
    // other slots.
    Hyphenator::setDictionaryFolder(m_dictionaries.path());
}

void TestLineBreaks::breakFamilies_data()
{
    QTest::addColumn<QList<BlockItem>>("blocks");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("expected");

    // At 88 px (11 units), "xx tatata-" is 80 px and fits, while the next a-t point would give "xx
    // tatatata-" at 96 px, so the break lands after "tatata".
    const QString word = QStringLiteral("xx tatatatata");
    QTest::newRow("hyphens auto, for the language")
        << QList<BlockItem>{paragraph({text(word, styled(TextStyle::AutoHyphens))})} << 88.0
        << QStringList{"xx tatata-", "tata"};
    // A tag with a region still finds the dictionary of its language part.
    QTest::newRow("hyphens auto, language of a region")
        << QList<BlockItem>{paragraph({text(word, styled(TextStyle::AutoHyphens, QStringLiteral("xx-YY")))})} << 88.0
        << QStringList{"xx tatata-", "tata"};
    QTest::newRow("hyphens manual: none added")
        << QList<BlockItem>{paragraph({text(word, styled(TextStyle::ManualHyphens))})} << 88.0
        << QStringList{"xx", "tatatatata"};
    // No hyph_zz.dic exists, so the word moves whole to the next line, where its 80 px fit.
    QTest::newRow("hyphens auto, no dictionary for the language")
        << QList<BlockItem>{paragraph({text(word, styled(TextStyle::AutoHyphens, QStringLiteral("zz")))})} << 88.0
        << QStringList{"xx", "tatatatata"};
    const QString softened = QStringLiteral("xx tatat\u00ADatata");
    // The soft hyphen replaces the dictionary's points: "xx tatata-" would fit but is not chosen.
    QTest::newRow("hyphens auto: a word with a soft hyphen breaks there only")
        << QList<BlockItem>{paragraph({text(softened, styled(TextStyle::AutoHyphens))})} << 88.0
        << QStringList{"xx tatat-", "atata"};
    QTest::newRow("hyphens auto: nor after its soft hyphen")
        << QList<BlockItem>{paragraph({text(QStringLiteral("xx ta\u00ADtatatatata"), styled(TextStyle::AutoHyphens))})} << 88.0
        << QStringList{"xx ta-", "tatatatata"};
    // "tatatatata." is 88 px, exactly the width, so it fills a line of its own.
    QTest::newRow("hyphens auto: an address is not hyphenated")
        << QList<BlockItem>{paragraph({text(QStringLiteral("xx www.tatatatata.xx"), styled(TextStyle::AutoHyphens))})}
        << 88.0 << QStringList{"xx www.", "tatatatata.", "xx"};
    QTest::newRow("hyphens none: not even at a soft hyphen")
        << QList<BlockItem>{paragraph({text(softened, styled(TextStyle::NoHyphens))})} << 88.0
        << QStringList{"xx", "tatatatata"};

    // "aaaa bbbbbbb" is 96 px; a 13th unit would reach 104, so the break falls inside the b's,
    // leaving 11 of them (88 px).
    QTest::newRow("word-break: break-all fills the lines")
        << QList<BlockItem>{paragraph({text(QStringLiteral("aaaa bbbbbbbbbbbbbbbbbb"), styled(TextStyle::ManualHyphens, {}, true))})}
        << 100.0 << QStringList{"aaaa bbbbbbb", "bbbbbbbbbbb"};
    QTest::newRow("word-break normal")
        << QList<BlockItem>{paragraph(QStringLiteral("aaaa bbbbbbbbbb"))} << 100.0 << QStringList{"aaaa", "bbbbbbbbbb"};

    // UAX #14: after a hyphen but not before a digit; no break before "!" even after a space.
    QTest::newRow("hyphen inside a word")
        << QList<BlockItem>{paragraph(QStringLiteral("aaaa well-known"))} << 88.0 << QStringList{"aaaa well-", "known"};
    // "-12345" is 48 px; since no break is allowed between the minus and the digit, the minus
    // moves down with the number.
    QTest::newRow("no break before a number's minus")
        << QList<BlockItem>{paragraph(QStringLiteral("aaaa bbbb -12345"))} << 88.0 << QStringList{"aaaa bbbb", "-12345"};
    // "aaaa bbbbb !" would be 96 px; with no break before "!", "bbbbb" must leave the first line
    // with it.
    QTest::newRow("no break before an exclamation mark")
        << QList<BlockItem>{paragraph(QStringLiteral("aaaa bbbbb ! c"))} << 88.0 << QStringList{"aaaa", "bbbbb ! c"};
}

// Each family of break opportunities, in the lines it makes.
void TestLineBreaks::breakFamilies()
{
    QFETCH(QList<BlockItem>, blocks);
    QFETCH(double, width);
    QFETCH(QStringList, expected);
    // layout, chunk and the row's blocks come from ChunkFixture.
    QCOMPARE(texts(layout(chunk(blocks), width)), expected);
}

void TestLineBreaks::lastLineAlignment_data()
{
    QTest::addColumn<BlockItem>("block");
    QTest::addColumn<double>("x");     // of the last line
    QTest::addColumn<double>("width"); // of the last line
    // "dd eeeee f" is 80 wide in a column of 100.
    QTest::newRow("auto: the start") << lastAligned(BlockItem::kAlignLastAuto) << 0.0 << 80.0;
    // Centred, the 20 spare px split evenly: x = (100 - 80) / 2 = 10.
    QTest::newRow("center") << lastAligned(int(TextAlign::Center)) << 10.0 << 80.0;
    QTest::newRow("right") << lastAligned(int(TextAlign::Right)) << 20.0 << 80.0;
    // Justifying the last line stretches it to the full 100 px.
    QTest::newRow("justify") << lastAligned(int(TextAlign::Justify)) << 0.0 << 100.0;
    QTest::newRow("centred paragraph, auto") << lastAligned(BlockItem::kAlignLastAuto, TextAlign::Center) << 10.0 << 80.0;
    QTest::newRow("left paragraph, right last line") << lastAligned(int(TextAlign::Right), TextAlign::Left) << 20.0 << 80.0;
}

// text-align-last places the last line; other lines keep the paragraph's alignment.
void TestLineBreaks::lastLineAlignment()
{
    QFETCH(BlockItem, block);
    QFETCH(double, x);
    QFETCH(double, width);
    const ChunkLayout result = layout(chunk({block}), 100);
    QCOMPARE(texts(result), (QStringList{"aaa bb cccc", "dd eeeee f"}));
    QCOMPARE(result.lines.last().x, x);
    QCOMPARE(result.lines.last().width, width);
    const bool justified = block.align == TextAlign::Justify;
    // The first line keeps the paragraph's own alignment: justified it fills 100 px; centred or
    // left it keeps its natural 88 px.
    QCOMPARE(result.lines.first().width, justified ? 100.0 : 88.0);
}

void TestLineBreaks::justifiedLinesOpenNoGapsInsideWords_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("spaced"); // its letters may take spacing
    QTest::newRow("Thai") << QStringLiteral("ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ") << 100.0 << true;
    QTest::newRow("Lao") << QStringLiteral("ພາສາລາວເປັນພາສາທີ່ໃຊ້ກັນ") << 72.0 << true;
    QTest::newRow("Khmer") << QStringLiteral("ភាសាខ្មែរគឺជាភាសាផ្លូវការ") << 88.0 << true;
    QTest::newRow("Chinese") << QString(30, QChar(0x6587)) << 100.0 << true;
    // Scripts whose letters join get no letter spacing, so the spaced flag is false for these
    // rows.
    QTest::newRow("Devanagari cut to fit") << QStringLiteral("अन्तर्राष्ट्रीयकरणप्रक्रिया") << 64.0 << false;
    QTest::newRow("Arabic cut to fit") << QStringLiteral("الاستقلاليةوالديمقراطية") << 64.0 << false;
    QTest::newRow("URL pieces") << QStringLiteral("http://archive.example.org/collections/x") << 100.0 << true;
}

// Only real spaces open gaps: the words of scripts written without spaces, the ideographs of
// Chinese and the pieces of a word cut to fit stay together, their line filled by letter spacing
// of at most a twentieth of an em, or by none in scripts whose letters join.
void TestLineBreaks::justifiedLinesOpenNoGapsInsideWords()
{
    QFETCH(QString, content);
    QFETCH(double, width);
    QFETCH(bool, spaced);
    const ChunkLayout result = layout(chunk({paragraph(content)}), width);
    // A single line would never exercise justification across breaks.
    QVERIFY(result.lines.size() > 1);
    QString drawn;
    bool anySpaced = false;
    for (const LayoutLine& line : result.lines) {
        // The small tolerance absorbs floating-point rounding in the spacing sum.
        QVERIFY(line.letterSpacing <= kMaxLetterSpacing + 1e-9);
        anySpaced = anySpaced || line.letterSpacing > 0;
        for (qsizetype r = 0; r < line.runs.size(); ++r) {
            const LayoutRun& run = line.runs[r];
            QVERIFY(result.rectOf(run).right() <= width + 1e-9);
            // Each run must start exactly where the previous one ends; any opened gap fails here.
            if (r > 0) // touching: no gap
                QCOMPARE(run.x, result.rectOf(line.runs[r - 1]).right());
            drawn += result.text.mid(run.textStart, run.textLength);
        }
    }
    QCOMPARE(anySpaced, spaced);
    // Concatenated runs must rebuild the content exactly: no unit dropped or repeated, and no
    // hyphen inserted at a cut.
    QCOMPARE(drawn, content);
}

void TestLineBreaks::clustersStayWhole_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("width");
    // A flag is two regional indicators, four UTF-16 units: 32 px.
    QTest::newRow("flags") << kFlags << 100.0;
    // "ab" plus three flags is 14 units, 112 px, too wide for 100, so the word must be cut, and
    // only between flags.
    QTest::newRow("flags in a word cut to fit") << QStringLiteral("ab") + kFlags.mid(0, 12) << 100.0;
    // A family of four joined by zero-width joiners: eleven units.
    QTest::newRow("emoji families") << kFamily + kFamily + kFamily << 100.0;
    // Each thumb with its tone is four units (32 px); two fit in 72 px, four do not.
    QTest::newRow("skin tones") << QStringLiteral("👍🏽👍🏽👍🏽👍🏽") << 72.0;
    // Thirteen units make 104 px against 40, which forces cuts among the letter-accent pairs.
    QTest::newRow("accents") << QStringLiteral("xe\u0301e\u0301e\u0301e\u0301e\u0301e\u0301") << 40.0;
}

// A break falls only between grapheme clusters: no flag is split and re-paired, no family or skin
// tone parted from its emoji, no accent from its letter.
void TestLineBreaks::clustersStayWhole()
{
    QFETCH(QString, content);
    QFETCH(double, width);
    const ChunkLayout result = layout(chunk({paragraph(content, TextAlign::Left)}), width);
    QVERIFY(result.lines.size() > 1);
    const QList<qsizetype> boundaries = GraphemeClusters::boundaries(content);
    QString drawn;
    for (const LayoutLine& line : result.lines) {
        // At each new line, drawn's length is the offset where that line starts, and it must be a
        // cluster boundary; the first line, starting at 0, is skipped.
        if (!drawn.isEmpty())
            QVERIFY2(boundaries.contains(drawn.size()), qPrintable(drawn));
        for (const LayoutRun& run : line.runs) {
            QVERIFY(result.rectOf(run).right() <= width + 1e-9);
            drawn += result.text.mid(run.textStart, run.textLength);
        }
    }
    QCOMPARE(drawn, content);
}

void TestLineBreaks::fullWidthTransform()
{
    TextStyle style;
    style.fullWidth = true;
    style.textTransform = TextStyle::Uppercase;
    // The halfwidth katakana and its halfwidth voiced mark must come out as a single full-width
    // character, while letters, digits and "!" become their full-width forms; 400 px keeps
    // everything on one line.
    const ChunkLayout result = layout(chunk({paragraph({text(QStringLiteral("ab 12! \uFF76\uFF9E"), style)})}), 400);
    QCOMPARE(texts(result), QStringList{QStringLiteral("\uFF21\uFF22 \uFF11\uFF12\uFF01 \u30AC")});
}

void TestLineBreaks::addresses_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("address");
    QTest::addColumn<QList<qsizetype>>("breaks"); // where the token may break, after a separator
    QTest::newRow("URL") << QStringLiteral("https://a.org/b_c?d=e&f") << true
                         << QList<qsizetype>{8, 10, 14, 16, 18, 20, 22};
    QTest::newRow("www") << QStringLiteral("www.example.org") << true << QList<qsizetype>{4, 12};
    QTest::newRow("path") << QStringLiteral("/usr/share/doc/") << true << QList<qsizetype>{1, 5, 11};
    // UAX #14 breaks before a backslash (a prefix, as of currency) too.
    QTest::newRow("Windows path") << QStringLiteral("C:\\Users\\me") << true << QList<qsizetype>{2, 3, 9};
    // A single slash does not make an address, and the break at 4 comes from UAX #14 alone.
    QTest::newRow("one slash") << QStringLiteral("and/or") << false << QList<qsizetype>{4};
    QTest::newRow("abbreviation") << QStringLiteral("e.g.") << false << QList<qsizetype>{};
    // The trailing full stop marks the end of the sentence, so it offers no break of its own.
    QTest::newRow("sentence end") << QStringLiteral("www.a.org.") << true << QList<qsizetype>{4, 6};
}

// Web addresses and paths break after their separators; other words as UAX #14 says.
void TestLineBreaks::addresses()
{
    QFETCH(QString, token);
    QFETCH(bool, address);
    QFETCH(QList<qsizetype>, breaks);
    QCOMPARE(BreakOpportunities::isAddress(token), address);
    const QList<quint8> at = BreakOpportunities::find(token);
    QList<qsizetype> found;
    // Every entry that is not None is taken as a break offset, so the comparison is with the full
    // set of breaks rather than just the first.
    for (qsizetype i = 0; i < at.size(); ++i) {
        if (at[i] != BreakOpportunities::None)
            found.append(i);
    }
    QCOMPARE(found, breaks);
}

// Plain prose is answered without ICU: the answers must be ICU's, for every string of up to four
// of its characters and for longer ones drawn at random.
void TestLineBreaks::proseBreaksAsIcuDoes()
{
    const QStringList alphabet = {QStringLiteral("a"), QStringLiteral("\u00E9"), QStringLiteral("\u044F"), QStringLiteral("1"),
                                  QStringLiteral(" "), QStringLiteral(","), QStringLiteral("."), QStringLiteral("'"),
                                  QStringLiteral("\u2019"), QStringLiteral("\u201C"), QStringLiteral("\u00AB"), QStringLiteral("-"),
                                  QStringLiteral("\u2013"), QStringLiteral("\u2014"), QStringLiteral("\u2026"), QStringLiteral("!")};
    auto check = [](const QString& text) {
        QList<qsizetype> icu;
        // ICU's boundaries arrive one by one through the callback, and the check passes only if
        // the two offset lists are equal.
        IcuBreakIterator::forEachBoundary(IcuBreakIterator::Lines, text, [&](qsizetype at) { icu.append(at); });
        QList<qsizetype> found;
        const QList<quint8> at = BreakOpportunities::find(text);
        for (qsizetype i = 0; i < at.size(); ++i) {
            if (at[i] != BreakOpportunities::None)
                found.append(i);
        }
        return found == icu;
    };
    const qsizetype n = alphabet.size();
    // For lengths 1 to 4 this tries 16 + 256 + 4096 + 65536 = 69904 strings.
    for (qsizetype length = 1; length <= 4; ++length) {
        qsizetype count = 1;
        for (qsizetype i = 0; i < length; ++i)
            count *= n;
        for (qsizetype code = 0; code < count; ++code) {
            QString text;
            // Reads code as base-n digits, least significant first: with n = 16 and length 2, code
            // 17 gives digits 1 and 1, so the string is "éé".
            for (qsizetype i = 0, rest = code; i < length; ++i, rest /= n)
                text += alphabet[rest % n];
            // The failing string is printed, so a mismatch can be reproduced directly.
            QVERIFY2(check(text), qPrintable(text));
        }
    }
    // A fixed seed draws the same strings on every run, so a random failure repeats.
    QRandomGenerator random(47);
    for (int k = 0; k < 20000; ++k) {
        QString text;
        // bounded(20) returns 0 to 19, so these strings run from 5 to 24 characters, continuing
        // past the exhaustive lengths.
        const int length = 5 + int(random.bounded(20));
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(int(n))];
        QVERIFY2(check(text), qPrintable(text));
    }
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLineBreaks)
#include "tst_linebreaks.moc"

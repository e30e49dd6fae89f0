#include "text/PlainTextShape.h"

#include "text/IdeographicText.h"

#include <QList>

#include <algorithm>
#include <map>

namespace PlainText {

namespace {

// No one wraps by hand at more than this, so longer lines are paragraphs.
constexpr int kWidestWrap = 120;
// Fewer lines filled by a wrapper than this say nothing about how it wrapped.
constexpr qsizetype kFewestWrappedLines = 8;
// A greedy wrapper fills at least this many lines for each of prose length it leaves with room in
// mid-sentence (by hand, or a lower-case list among its paragraphs).
constexpr qsizetype kGreedyNearShare = 50;
// One line in this many carrying a mark is a habit of the text, not an accident.
constexpr int kHabitShare = 50;
constexpr int kShortestProseLine = 20;
// Blank lines below a text's first line, a title, that set it apart.
constexpr int kTitleGap = 2;
// Texts with fewer text lines than this are too short for statistics.
constexpr int kFewLines = 24;
// Lines read for the rates of pauses and capitals, some forty thousand words: enough for rates of
// a few in a hundred.
constexpr qsizetype kSampledLines = 4000;

// How often each value occurs. Nearly all values are small (indents, runs of blank lines), and a
// list counts them at a fraction of a map's cost for each of a book's lines.
class Tally {
public:
    void add(int value) // at least 0
    {
        if (value >= kListed) {
            ++large[value];
            return;
        }
        if (value >= small.size())
            small.resize(value + 1);
        ++small[value];
    }

    // The value seen most often, the smaller on a tie; 0 when none was.
    int mostCommon() const
    {
        int best = 0;
        int bestCount = 0;
        const auto consider = [&](int value, int count) {
            if (count > bestCount) {
                best = value;
                bestCount = count;
            }
        };
        for (qsizetype value = 0; value < small.size(); ++value)
            consider(int(value), small.at(value));
        for (const auto& [value, count] : large)
            consider(value, count);
        return best;
    }

private:
    static constexpr int kListed = 1024;
    QList<int> small;
    std::map<int, int> large; // values from kListed on, in increasing order
};

// The shape of a text's lines: their lengths, indents and the blank runs between them.
struct LineCounts {
    QList<int> lengths;
    Tally indents;
    Tally blankRuns; // blank lines in a run between text lines
    int blankRunCount = 0;
};

LineCounts countLines(std::span<const Line> lines)
{
    LineCounts counts;
    counts.lengths.reserve(std::ssize(lines));
    int run = 0;
    qsizetype textLines = 0;
    for (const Line& line : lines) {
        if (line.kind == LineKind::Blank) {
            ++run;
            continue;
        }
        if (line.kind == LineKind::Text) {
            counts.lengths.append(line.length());
            counts.indents.add(line.indent);
            // Blank lines below a title set it apart from the text, not its paragraphs apart.
            const bool belowTitle = textLines == 1 && run >= kTitleGap;
            if (textLines > 0 && run > 0 && !belowTitle) {
                counts.blankRuns.add(run);
                ++counts.blankRunCount;
            }
            ++textLines;
        }
        run = 0;
    }
    return counts;
}

// The fill width: the length that all but one in a hundred lines (at least one) stay within.
// Takes the lengths of the text lines, in any order, and reorders them.
int fillWidthOf(QList<int>& lengths)
{
    if (lengths.isEmpty())
        return 0;
    const qsizetype longer = lengths.size() / 100;
    std::nth_element(lengths.begin(), lengths.begin() + longer, lengths.end(), std::greater<int>());
    return lengths.at(longer);
}

bool isTextPair(const Line& line, const Line& next)
{
    return line.kind == LineKind::Text && next.kind == LineKind::Text;
}

// How the lines that a text line follows were broken, measured against a fill width.
struct WrapCounts {
    qsizetype tight = 0;
    qsizetype near = 0;
    qsizetype nearOpen = 0;      // lines of prose length that are not tight, in mid-sentence
    qsizetype room = 0;
    qsizetype exact = 0;         // lines that stop at the fill width exactly
    qsizetype exactAtSpace = 0;  // ... cut at white space, or between wide characters
    qsizetype tightShort = 0;    // tight lines that stop short of it
    qsizetype tightTrailing = 0; // tight lines that end in white space
    qsizetype roomTrailing = 0;
};

// Lines indented past the body with the next are left out: a quotation or verse wrapped, if at
// all, narrower than the text.
WrapCounts countWraps(std::span<const Line> lines, Unit unit, int fillWidth, int bodyIndent)
{
    WrapCounts counts;
    for (qsizetype i = 0; i + 1 < std::ssize(lines); ++i) {
        const Line& line = lines[i];
        const Line& next = lines[i + 1];
        if (!isTextPair(line, next) || (line.indent > bodyIndent && next.indent > bodyIndent))
            continue;
        const int length = line.extents[unit].length;
        if (line.cutLength(unit) == fillWidth) {
            ++counts.exact;
            counts.exactAtSpace += line.trailingSpace || next.indent == 1 || isIdeographic(line.visible().back().unicode());
        }
        const Fit fit = fitOf(line, next, unit, fillWidth);
        switch (fit) {
        case Fit::Tight:
            ++counts.tight;
            counts.tightShort += length < fillWidth;
            counts.tightTrailing += line.trailingSpace;
            break;
        case Fit::Near:
            ++counts.near;
            break;
        case Fit::Room:
            ++counts.room;
            counts.roomTrailing += line.trailingSpace;
            break;
        }
        // A line of prose length left with room in mid-sentence.
        counts.nearOpen += fit != Fit::Tight && 4 * length >= 3 * fillWidth && !line.has(EndsSentence)
            && next.has(StartsLowerCase);
    }
    return counts;
}

// A greedy wrapper leaves a line with room for the next word only where a paragraph ends, at the
// end of a sentence; a wrapper that balances its lines leaves such lines in mid-sentence too.
bool isGreedy(const WrapCounts& counts)
{
    return counts.tight >= kFewestWrappedLines && counts.nearOpen * kGreedyNearShare <= counts.tight;
}

// A hard cut leaves every line it broke at the width exactly, some of them at white space it keeps
// on either line (or between East Asian characters, where any place will do); a wrapper breaking
// at spaces leaves most short of it by part of a word.
bool isHardCut(const WrapCounts& counts)
{
    return counts.exact >= kFewestWrappedLines && counts.exact >= counts.tightShort && counts.exactAtSpace > 0;
}

// How the lines were broken, counted in one unit.
struct UnitChoice {
    Unit unit = Columns;
    int fillWidth = 0;
    WrapCounts counts;
    bool countsSpace = false; // greedy only with the space after a line's last word counted
    WrapCounts spaced;        // the counts with it

    bool greedy() const { return isGreedy(counts) || isGreedy(spaced); }
    const WrapCounts& greedyCounts() const { return isGreedy(counts) ? counts : spaced; }
};

UnitChoice measuredIn(std::span<const Line> lines, QList<int>& lengths, Unit unit, int bodyIndent)
{
    lengths.clear();
    for (const Line& line : lines) {
        if (line.kind == LineKind::Text)
            lengths.append(line.extents[unit].length);
    }
    UnitChoice choice{unit, fillWidthOf(lengths), {}, false, {}};
    choice.counts = countWraps(lines, unit, choice.fillWidth, bodyIndent);
    if (!isGreedy(choice.counts) && choice.fillWidth > 1)
        choice.spaced = countWraps(lines, unit, choice.fillWidth - 1, bodyIndent);
    choice.countsSpace = !isGreedy(choice.counts) && isGreedy(choice.spaced);
    return choice;
}

// Whether the text was wrapped in a's unit rather than in b's: the unit a hard cut counted in is
// the one it cut most lines at; else the one a greedy wrapper leaves the fewest lines near the
// width in mid-sentence in (then without counting a space after the line, then near it at all);
// else the one that leaves the fewest lines with room for two more words.
bool wrappedIn(const UnitChoice& a, const UnitChoice& b)
{
    if (isHardCut(a.counts) || isHardCut(b.counts))
        return isHardCut(a.counts) && (!isHardCut(b.counts) || a.counts.exact > b.counts.exact);
    if (a.greedy() || b.greedy()) {
        const WrapCounts& x = a.greedyCounts();
        const WrapCounts& y = b.greedyCounts();
        if (!a.greedy() || !b.greedy())
            return a.greedy();
        if (x.nearOpen * y.tight != y.nearOpen * x.tight)
            return x.nearOpen * y.tight < y.nearOpen * x.tight;
        if (a.countsSpace != b.countsSpace)
            return !a.countsSpace;
        return x.near * y.tight < y.near * x.tight;
    }
    const WrapCounts& x = a.counts;
    const WrapCounts& y = b.counts;
    return x.room * (y.tight + y.near + y.room) < y.room * (x.tight + x.near + x.room);
}

// The room that all but one in a hundred of the lines a wrapper broke in mid-sentence (the next going
// on in lower case) leave short of the fill width: how far short a wrapper that balances its
// lines leaves them.
int slackOf(std::span<const Line> lines, const TextShape& shape)
{
    QList<int> rooms;
    for (qsizetype i = 0; i + 1 < std::ssize(lines); ++i) {
        const Line& line = lines[i];
        const Line& next = lines[i + 1];
        if (isTextPair(line, next) && !line.has(EndsSentence) && next.has(StartsLowerCase)
            && line.indent <= shape.bodyIndent)
            rooms.append(qMax(0, shape.fillWidth - line.extents[shape.unit].length));
    }
    if (rooms.isEmpty())
        return shape.fillWidth;
    const qsizetype rank = (rooms.size() * 99 + 99) / 100;
    std::nth_element(rooms.begin(), rooms.begin() + (rank - 1), rooms.end());
    return rooms.at(rank - 1);
}

// Chooses the unit the text was wrapped in, and how it was wrapped. The lines are counted in bytes
// and characters only when that may tell more.
void chooseWrap(std::span<const Line> lines, QList<int>& lengths, TextShape& shape)
{
    UnitChoice best = measuredIn(lines, lengths, Columns, shape.bodyIndent);
    const bool multiByte = std::any_of(lines.begin(), lines.end(), [](const Line& line) {
        return line.kind == LineKind::Text && line.multiByte;
    });
    if (multiByte) {
        for (const Unit unit : {Bytes, Characters}) {
            UnitChoice other = measuredIn(lines, lengths, unit, shape.bodyIndent);
            if (wrappedIn(other, best))
                best = std::move(other);
        }
    }
    shape.unit = best.unit;
    shape.fillWidth = best.fillWidth;
    const WrapCounts& counts = best.counts;
    // As fold -s and flowed text do; white space left at paragraph ends would say nothing.
    const bool softBreaks = counts.tight >= kFewestWrappedLines && 10 * counts.tightTrailing >= 9 * counts.tight
        && 10 * counts.roomTrailing <= counts.room;
    if (isHardCut(counts)) {
        shape.wrapper = Wrapper::HardCut;
    } else if (softBreaks) {
        shape.wrapper = Wrapper::SoftBreaks;
    } else if (best.greedy()) {
        shape.wrapper = Wrapper::Greedy;
        shape.countsSpace = best.countsSpace;
    } else {
        shape.wrapper = Wrapper::Filling;
        shape.fillSlack = slackOf(lines, shape);
    }
}

// A wrapper's own line below the one it broke: it never marks a paragraph, whatever its indent.
bool continuesWrap(const Line& line, const Line& next, const TextShape& shape)
{
    if (shape.wrapper == Wrapper::HardCut)
        return line.cutLength(shape.unit) == shape.fillWidth;
    return shape.wrapper == Wrapper::SoftBreaks && line.trailingSpace;
}

// How often a text line right below a body line is indented further, or less.
struct StartCounts {
    Tally startIndents;
    int indented = 0;
    int outdented = 0;
    int indentedAfterSentence = 0; // below a line that ends a sentence, as a paragraph's last does
    int outdentedAfterSentence = 0;
};

StartCounts countStarts(std::span<const Line> lines, const TextShape& shape, int startLength)
{
    StartCounts counts;
    for (qsizetype i = 1; i < std::ssize(lines); ++i) {
        const Line& before = lines[i - 1];
        const Line& line = lines[i];
        if (!isTextPair(before, line) || before.indent != shape.bodyIndent || line.length() < startLength
            || continuesWrap(before, line, shape))
            continue;
        const bool afterSentence = before.has(EndsSentence);
        if (line.indent > shape.bodyIndent) {
            counts.startIndents.add(line.indent);
            ++counts.indented;
            counts.indentedAfterSentence += afterSentence;
        } else if (line.indent < shape.bodyIndent) {
            ++counts.outdented;
            counts.outdentedAfterSentence += afterSentence;
        }
    }
    return counts;
}





} // namespace

void countWords(QStringView visible, WordCounts& counts)
{
    qsizetype start = 0;
    QStringView previous;
    while (start < visible.size()) {
        qsizetype end = start;
        while (end < visible.size() && !isBreakingSpace(visible.at(end)))
            ++end;
        const QStringView word = visible.sliced(start, end - start);
        if (!previous.isEmpty()) {
            ++counts.words;
            counts.pauses += endsAtPause(previous);
            if (!endsSentence(previous)) {
                ++counts.openEnded;
                counts.capitals += firstLetterOf(word).isUpper();
            }
        }
        previous = word;
        start = end;
        while (start < visible.size() && isBreakingSpace(visible.at(start)))
            ++start;
    }
}

WordRates WordCounts::rates() const
{
    return WordRates{double(pauses + 1) / double(words + 2), double(capitals + 1) / double(openEnded + 2)};
}

WordRates wordRates(std::span<const Line> lines, qsizetype stride)
{
    WordCounts counts;
    for (qsizetype i = 0; i < std::ssize(lines); i += stride) {
        if (lines[i].kind == LineKind::Text)
            countWords(lines[i].visible(), counts);
    }
    return counts.rates();
}

Fit fitOf(const Line& line, const Line& next, Unit unit, int width)
{
    const int fit = line.extents[unit].length + 1 + next.extents[unit].firstWord;
    if (fit > width)
        return Fit::Tight;
    // The second word, counted in the unit; rarely asked for, as most lines of a book are tight.
    const QStringView words = next.visible();
    qsizetype k = 0;
    while (k < words.size() && !isBreakingSpace(words.at(k)))
        ++k;
    while (k < words.size() && isBreakingSpace(words.at(k)))
        ++k;
    if (k == words.size())
        return Fit::Room; // the next line's only word fitted: no wrapper would have left it there
    const qsizetype start = k;
    while (k < words.size() && !isBreakingSpace(words.at(k)))
        ++k;
    const QStringView second = words.sliced(start, k - start);
    int length = 0;
    if (unit == Columns) {
        for (const QChar c : second)
            length = advance(length, c);
    } else if (unit == Bytes) {
        length = int(second.toUtf8().size());
    } else {
        length = int(second.toUcs4().size());
    }
    return fit + 1 + length > width ? Fit::Near : Fit::Room;
}





TextShape measureText(std::span<const Line> lines)
{
    TextShape shape;
    LineCounts counts = countLines(lines);
    if (counts.lengths.isEmpty())
        return shape;
    // The wrap width is the 95th percentile of the lengths, so a few long lines do not set it.
    const qsizetype textLines = counts.lengths.size();
    const qsizetype rank = (textLines * 95 + 99) / 100;
    std::nth_element(counts.lengths.begin(), counts.lengths.begin() + (rank - 1), counts.lengths.end());
    shape.wrapWidth = counts.lengths.at(rank - 1);
    shape.linesAreParagraphs = shape.wrapWidth > kWidestWrap;
    shape.bodyIndent = counts.indents.mostCommon();
    shape.fewLines = textLines < kFewLines;
    if (!shape.linesAreParagraphs) {
        chooseWrap(lines, counts.lengths, shape);
        if (shape.fewLines)
            shape.wrapper = Wrapper::None;
    }

    // One indented line of prose length below the body starts the second paragraph of a short
    // text; two are needed in a long one, whose verse may be indented.
    const int startsNeeded = shape.fewLines ? 1 : 2;
    const StartCounts starts = countStarts(lines, shape, shape.fewLines ? kShortestProseLine : 0);
    // Blank lines mark the paragraphs of a text that has more of them than indented lines below
    // others: such lines are its verse's (indented couplets, refrains).
    const auto habit = [&](int count, int afterSentence) {
        return count >= startsNeeded && count * qsizetype(kHabitShare) >= textLines && count > counts.blankRunCount
            && 2 * afterSentence > count;
    };
    if (habit(starts.indented, starts.indentedAfterSentence)) {
        shape.indentMark = IndentMark::Indented;
        shape.paragraphIndent = starts.startIndents.mostCommon();
    } else if (shape.bodyIndent > 0 && habit(starts.outdented, starts.outdentedAfterSentence)) {
        shape.indentMark = IndentMark::Outdented;
    }
    shape.blankSeparated = counts.blankRunCount > 0 && counts.blankRunCount * qsizetype(kHabitShare) >= textLines;
    shape.separatorRun = shape.blankSeparated ? counts.blankRuns.mostCommon() : 0;
    const WordRates rates = wordRates(lines, std::max<qsizetype>(1, std::ssize(lines) / kSampledLines));
    shape.pauseRate = rates.pause;
    shape.capitalRate = rates.capital;
    return shape;
}

} // namespace PlainText

#include "text/PlainTextBreaks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace PlainText {

namespace {

// Breaks on either side of one whose lines tell how the lines around it were made.
constexpr qsizetype kWindow = 8;
// Chi-square with two degrees of freedom at one in a thousand: line ends this far from the words
// inside the lines were not made by a wrapper taking words as they come.
constexpr double kSignificant = 13.8;
// A line this many tenths of the wrap width long is a line of prose, not of verse or contents.
constexpr int kProseShare = 6;
// A first line of this many quarters of the wrap width is prose, whatever follows.
constexpr int kProseQuarters = 3;
constexpr int kShortestProseLine = 20;
// A paragraph indent may vary by this much and still be one.
constexpr int kIndentSlack = 1;
// Wrap-like breaks that make a run of lines of one indent a quotation's paragraph (one fewer when
// none of its lines ends at a pause).
constexpr qsizetype kShortestQuoteRun = 3;
// Units on either side of a break in a run of lines standing alone that tell whether the run was
// laid out by hand.
constexpr qsizetype kRunWindow = 8;
// Paragraphs of prose end sentences; more than one line in this many near a break ending none
// shows a hand's layout.
constexpr qsizetype kOpenShare = 3;
// Indented lines below wrap-like ones that show a text hangs its wrapped lines.
constexpr qsizetype kFewestHangs = 2;
// ... and for each that follows another, at least this many.
constexpr qsizetype kHangShare = 4;

// The natural logarithm of a count: counts in a window are small, and most come from a table.
double logOf(qsizetype count)
{
    static const auto table = [] {
        std::array<double, 257> logs{};
        for (qsizetype k = 1; k < qsizetype(logs.size()); ++k)
            logs[k] = std::log(double(k));
        return logs;
    }();
    return count < qsizetype(table.size()) ? table[count] : std::log(double(count));
}

// The G statistic of hits in count against the rate expected, when there are more hits than
// that: how far the counts are from what chance gives.
double excess(qsizetype hits, qsizetype count, const LoggedRate& rate)
{
    if (count == 0 || double(hits) <= rate.rate * double(count))
        return 0;
    const double logCount = logOf(count);
    double g = double(hits) * (logOf(hits) - logCount - rate.log);
    if (hits < count)
        g += double(count - hits) * (logOf(count - hits) - logCount - rate.restLog);
    return 2 * g;
}

} // namespace

// Sums over the breaks before each, so that any window's counts cost two subtractions.
struct BreakFinder::Counts {
    qsizetype wraps = 0;
    qsizetype wrapPauses = 0;
    qsizetype wrapOpen = 0;
    qsizetype wrapCapitals = 0;
    qsizetype openStops = 0;   // breaks that are not wrap-like and end no sentence
    qsizetype hangsAfterWrap = 0; // lines indented past the block's least indent below a wrap-like line
    qsizetype hangsAfterStop = 0; // ... below another
    qsizetype wrapsToLeast = 0;   // wrap-like lines above one at the least indent

    Counts operator-(const Counts& other) const
    {
        return Counts{wraps - other.wraps, wrapPauses - other.wrapPauses, wrapOpen - other.wrapOpen,
                      wrapCapitals - other.wrapCapitals, openStops - other.openStops,
                      hangsAfterWrap - other.hangsAfterWrap, hangsAfterStop - other.hangsAfterStop,
                      wrapsToLeast - other.wrapsToLeast};
    }
};

namespace {

// A dash that opens a line of dialogue: an en or em dash, a horizontal bar, or "--".
bool opensDialogue(QStringView text)
{
    if (text.size() < 2)
        return false;
    const QChar open = text.front();
    if (open == u'"' || open == u'\u201C' || open == u'\u00AB' || open == u'\u201E')
        return true;
    const bool dash = open == u'\u2013' || open == u'\u2014' || open == u'\u2015' || open == u'-';
    return dash && (isSpace(text.at(1)) || (open == u'-' && text.at(1) == u'-'));
}

// A line that ends a sentence above one that opens with a dash or a quotation mark: most often
// the next speaker's paragraph, which a wrapper's full line would hide. Within a paragraph a wrap
// seldom falls right before the quotation after a sentence.
bool endsBeforeDialogue(const Line& line, const Line& next)
{
    return line.has(EndsSentence) && opensDialogue(next.visible());
}

} // namespace

struct BreakFinder::Evidence {
    bool text = false; // a text line above another
    bool wrapLike = false;
    bool pause = false;   // the line ends at a pause
    bool open = false;    // it ends no sentence
    bool capital = false; // it ends no sentence and the next starts in upper case
    bool colon = false;   // it ends in a colon
    bool quote = false;   // the line and the next belong to a quotation (markQuotes)
    bool hang = false;    // the next line stands indented past the block's least indent, this one not
    bool deeper = false;  // the next line stands indented past the block's least indent
};

LoggedRate::LoggedRate(double rate) : rate(rate), log(std::log(rate)), restLog(std::log(1 - rate)) {}

BreakFinder::BreakFinder(std::span<const Line> lines, const TextShape& shape)
    : m_lines(lines)
    , m_shape(shape)
    , m_pause(shape.pauseRate)
    , m_capital(shape.capitalRate)
{
}
BreakFinder::~BreakFinder() = default;

// Too few lines for the statistics: a line runs on when the next goes on in lower case after a
// line of prose length, or is the second of two lines on their own; or when it stops after a
// letter (in mid-sentence) at prose length.
bool BreakFinder::runsOnInShortText(qsizetype i, bool firstOfTwo) const
{
    const Line& line = m_lines[i];
    const Line& next = m_lines[i + 1];
    const int fit = line.length() + 1 + next.extents[Columns].firstWord;
    const bool lower = next.has(StartsLowerCase);
    if (firstOfTwo)
        return lower;
    if (lower && 10 * fit >= kProseShare * m_shape.wrapWidth)
        return true;
    const QStringView text = line.visible();
    return text.back().isLetter() && line.length() >= kShortestProseLine && 10 * line.length() >= kProseShare * m_shape.wrapWidth;
}

bool BreakFinder::isWrapLike(qsizetype i, int width) const
{
    const Line& line = m_lines[i];
    const Line& next = m_lines[i + 1];
    switch (m_shape.wrapper) {
    case Wrapper::HardCut:
        return line.cutLength(m_shape.unit) == m_shape.fillWidth;
    case Wrapper::SoftBreaks:
        return line.trailingSpace;
    case Wrapper::Greedy:
    case Wrapper::Filling:
        break;
    case Wrapper::None:
        return false;
    }
    // No wrapper leaves a line longer than its width.
    if (line.extents[m_shape.unit].length > width)
        return false;
    const Fit fit = fitOf(line, next, m_shape.unit, width - int(m_shape.countsSpace));
    const bool nearEnough = m_shape.fillSlack >= m_shape.fillWidth - line.extents[m_shape.unit].length;
    return fit == Fit::Tight || (fit == Fit::Near && m_shape.wrapper == Wrapper::Filling && nearEnough);
}

void BreakFinder::prepare(qsizetype begin, qsizetype end)
{
    m_begin = begin;
    const qsizetype count = end - begin;
    m_evidence.fill(Evidence{}, count);
    m_sums.fill(Counts{}, count + 1);
    m_wraps.clear();
    m_words.fill(WordCounts{}, count);
    m_counted.fill(false, count);
    const bool shortText = m_shape.fewLines || m_shape.wrapper == Wrapper::None;
    qsizetype block = begin;
    while (block < end) {
        if (m_lines[block].kind != LineKind::Text) {
            ++block;
            continue;
        }
        qsizetype blockEnd = block;
        int least = m_lines[block].indent;
        while (blockEnd < end && m_lines[blockEnd].kind == LineKind::Text)
            least = std::min(least, m_lines[blockEnd++].indent);
        if (!shortText)
            markQuotes(block, blockEnd);
        for (qsizetype i = block; i + 1 < blockEnd; ++i) {
            const Line& line = m_lines[i];
            const Line& next = m_lines[i + 1];
            Evidence& e = m_evidence[i - begin];
            if (shortText) {
                const bool firstOfTwo = (i == block || startsParagraph(m_lines[i - 1], line))
                    && (i + 2 == blockEnd || startsParagraph(next, m_lines[i + 2]));
                e.wrapLike = runsOnInShortText(i, firstOfTwo);
            } else if (!e.quote) {
                e.wrapLike = isWrapLike(i, m_shape.fillWidth);
            }
            e.pause = line.has(EndsAtPause);
            e.open = !line.has(EndsSentence);
            e.capital = e.open && next.has(StartsUpperCase);
            e.colon = line.has(EndsInColon);
            e.deeper = next.indent > least && m_shape.wrapper != Wrapper::HardCut;
            // A quotation's first line stands indented below the text, not hanging from it.
            e.hang = e.deeper && line.indent == least && !(i + 2 < blockEnd && m_evidence.at(i + 1 - begin).quote);
            e.text = true;
        }
        block = blockEnd;
    }
    for (qsizetype k = 0; k < count; ++k) {
        const Evidence& e = m_evidence.at(k);
        Counts next = m_sums.at(k);
        if (e.text && e.wrapLike) {
            // Lines that hang below a wrap-like one are its continuations, not its ends.
            if (!e.hang) {
                ++next.wraps;
                next.wrapPauses += e.pause;
                next.wrapOpen += e.open;
                next.wrapCapitals += e.capital;
                m_wraps.append(k);
            }
            next.hangsAfterWrap += e.hang;
            next.wrapsToLeast += !e.deeper;
        } else if (e.text) {
            next.openStops += e.open;
            next.hangsAfterStop += e.hang;
        }
        m_sums[k + 1] = next;
    }
}

// Runs of at least three lines of one indent past the body that break as a wrapper would against
// the longest of them: paragraphs of a quotation wrapped narrower than the text. Their breaks are
// wraps.
void BreakFinder::markQuotes(qsizetype block, qsizetype blockEnd)
{
    if (m_shape.wrapper == Wrapper::HardCut)
        return; // a hard cut's white space is the text's own
    qsizetype first = block;
    while (first < blockEnd) {
        const int indent = m_lines[first].indent;
        qsizetype last = first + 1;
        while (last < blockEnd && m_lines[last].indent == indent)
            ++last;
        if (indent > m_shape.bodyIndent && last - first >= kShortestQuoteRun) {
            int width = 0;
            for (qsizetype i = first; i + 1 < last; ++i)
                width = std::max(width, m_lines[i].extents[m_shape.unit].length);
            qsizetype run = first; // the first line of the run of wrap-like breaks
            bool paused = false;   // a line of the run ends at a pause
            for (qsizetype i = first; i < last; ++i) {
                if (i + 1 < last && isWrapLike(i, width)) {
                    paused = paused || m_lines[i].has(EndsAtPause);
                    continue;
                }
                // Two breaks of lines of like length may be verse; three, or two in mid-phrase, not.
                const qsizetype breaks = i - run;
                const bool quoted = breaks >= kShortestQuoteRun || (breaks == kShortestQuoteRun - 1 && !paused);
                for (qsizetype k = run; quoted && k < i; ++k) {
                    Evidence& e = m_evidence[k - m_begin];
                    e.quote = true;
                    e.wrapLike = true;
                }
                run = i + 1;
                paused = false;
            }
        }
        first = last;
    }
}

// The words inside the lines from from to to (from the section's first), each line counted once.
WordCounts BreakFinder::wordsOf(qsizetype from, qsizetype to) const
{
    WordCounts sum;
    for (qsizetype k = from; k < to; ++k) {
        if (!m_counted.at(k)) {
            if (m_lines[m_begin + k].kind == LineKind::Text)
                countWords(m_lines[m_begin + k].visible(), m_words[k]);
            m_counted[k] = true;
        }
        sum += m_words.at(k);
    }
    return sum;
}

// The counts of the lines around the line at k (from the section's first): from the kWindow-th
// wrap-like break before it to the kWindow-th after, within kWindow times four lines.
BreakFinder::Counts BreakFinder::countsAround(qsizetype k, qsizetype* from, qsizetype* to) const
{
    const qsizetype rank = m_sums.at(k).wraps; // wrap-like breaks before k
    const qsizetype reach = 4 * kWindow;
    qsizetype first = std::max<qsizetype>(0, k - reach);
    if (rank >= kWindow)
        first = std::max(first, m_wraps.at(rank - kWindow));
    qsizetype last = std::min<qsizetype>(m_sums.size() - 1, k + reach + 1);
    if (rank + kWindow < m_wraps.size())
        last = std::min(last, m_wraps.at(rank + kWindow) + 1);
    *from = first;
    *to = last;
    return m_sums.at(last) - m_sums.at(first);
}

// What the lines around the line at k (from the section's first) show of how they were made.
BreakFinder::Around BreakFinder::around(qsizetype k) const
{
    qsizetype from = 0;
    qsizetype to = 0;
    const Counts near = countsAround(k, &from, &to);
    // The line ends around are a hand's: they end at pauses and before capitals far more often
    // than the words of the text do, and than the words of these lines do (a passage that names
    // its people at every turn has capitals to spare).
    const auto endsLikeVerse = [&near](const LoggedRate& pause, const LoggedRate& capital) {
        return excess(near.wrapPauses, near.wraps, pause) + excess(near.wrapCapitals, near.wrapOpen, capital) > kSignificant;
    };
    // The statistic is at most twice each hit's surprise: most stretches of prose stay below.
    const bool mayBeVerse = -2 * (double(near.wrapPauses) * m_pause.log + double(near.wrapCapitals) * m_capital.log)
        > kSignificant;
    Around around;
    around.patterned = m_evidence.at(k).text && mayBeVerse && endsLikeVerse(m_pause, m_capital);
    if (around.patterned) {
        const WordRates words = wordsOf(from, to).rates();
        around.patterned = endsLikeVerse(LoggedRate(words.pause), LoggedRate(words.capital));
    }
    // Most of them stop short of the width in mid-sentence.
    around.ragged = near.openStops > near.wraps;
    // Indented lines follow wrap-like ones, seldom others, and wrap-like lines are followed by
    // indented ones as often as by others, or nearly.
    around.hanging = near.hangsAfterWrap >= kFewestHangs && near.hangsAfterWrap > kHangShare * near.hangsAfterStop
        && 2 * near.hangsAfterWrap >= near.wrapsToLeast;
    return around;
}

// Whether the line at begin + k of a block of count lines runs on into the next, the breaks before
// it decided.
bool BreakFinder::runsOn(qsizetype begin, qsizetype k, qsizetype count, const QList<Break>& breaks) const
{
    const qsizetype at = begin + k - m_begin;
    const Evidence& e = m_evidence.at(at);
    const Line& line = m_lines[begin + k];
    const Line& next = m_lines[begin + k + 1];
    const Around near = around(at);
    bool wrap = e.wrapLike;
    if (wrap && near.hanging) {
        // A hanging text indents every line it wraps: a line below a wrap-like one that is not
        // indented starts a line of its own.
        wrap = e.deeper && next.indent >= line.indent;
    } else if (wrap) {
        wrap = !near.patterned && !(near.ragged && (e.pause || e.capital));
    }
    // A line of a paragraph, or one of prose length, that stops short in mid-sentence among lines
    // of prose: a wrapper that balances its lines, or a hand, left it short; a colon opens what
    // follows.
    const bool prose = !near.patterned && !near.ragged
        && (m_shape.wrapper == Wrapper::Greedy || m_shape.wrapper == Wrapper::Filling);
    const bool proseLength = 4 * line.length() >= kProseQuarters * m_shape.wrapWidth;
    if (!e.wrapLike && prose && e.open && !e.colon && ((k > 0 && breaks.at(k - 1) == Break::Wrap) || proseLength))
        wrap = true;
    const bool marked = m_shape.indentMark != IndentMark::None && m_shape.wrapper != Wrapper::HardCut;
    if (wrap && marked && !e.quote)
        wrap = !startsParagraph(line, next) && isDeep(line) == isDeep(next);
    const bool unmarked = !m_shape.blankSeparated && m_shape.indentMark == IndentMark::None
        && m_shape.wrapper != Wrapper::SoftBreaks && m_shape.wrapper != Wrapper::HardCut;
    if (wrap && unmarked)
        wrap = !endsBeforeDialogue(line, next);
    // The first of two lines among prose, of prose length and in mid-sentence, runs on whatever
    // the second starts with: a paragraph whose line was left short by hand.
    if (!wrap && count == 2 && !m_shape.fewLines && prose && e.open && line.length() >= kShortestProseLine
        && 4 * (line.length() + 1 + next.extents[Columns].firstWord) >= kProseQuarters * m_shape.wrapWidth
        && line.extents[m_shape.unit].length <= m_shape.fillWidth)
        wrap = true;
    return wrap;
}

// Lines indented past a paragraph's first, in a text led by indents: laid out by hand.
bool BreakFinder::isDeep(const Line& line) const
{
    return m_shape.indentMark == IndentMark::Indented && m_shape.wrapper != Wrapper::HardCut
        && line.indent > m_shape.paragraphIndent + kIndentSlack;
}

void BreakFinder::decide(qsizetype begin, qsizetype end, QList<Break>& breaks) const
{
    const qsizetype count = end - begin;
    breaks.fill(Break::Paragraph, count);
    if (count < 2 || m_shape.linesAreParagraphs)
        return;
    const qsizetype inner = count - 1;
    qsizetype authored = 0;      // breaks that are no wraps
    qsizetype continuations = 0; // wraps onto indented lines
    for (qsizetype k = 0; k < inner; ++k) {
        const bool wrap = runsOn(begin, k, count, breaks);
        const bool deep = isDeep(m_lines[begin + k]) && isDeep(m_lines[begin + k + 1]);
        breaks[k] = wrap ? Break::Wrap : deep ? Break::Line : Break::Paragraph;
        continuations += wrap && m_evidence.at(begin + k - m_begin).deeper;
        authored += !wrap;
    }
    if (m_shape.blankSeparated && 2 * authored > inner - continuations) {
        // A block between blank lines whose breaks are mostly not wraps was laid out by hand, its
        // long lines too; the continuations of hanging lines stay.
        for (qsizetype k = 0; k < inner; ++k) {
            if (breaks.at(k) != Break::Wrap || !m_evidence.at(begin + k - m_begin).deeper)
                breaks[k] = Break::Line;
        }
        breaks.last() = Break::Paragraph;
        return;
    }
    if (m_shape.blankSeparated) {
        // Blank lines end the paragraphs: a short line in a block of prose is one left short by
        // hand, but for a heading right above its paragraph.
        for (qsizetype k = 0; k < inner; ++k) {
            if (breaks.at(k) == Break::Paragraph && !isHeading(begin, k, breaks)
                && !startsParagraph(m_lines[begin + k], m_lines[begin + k + 1]))
                breaks[k] = Break::Wrap;
        }
    }
    markLineRuns(begin, breaks);
}

// The line at k of the block from begin, its first, fills less than half the width above a
// paragraph that does not go on in lower case: a heading (a title, a name, "DESCRIPTION").
bool BreakFinder::isHeading(qsizetype begin, qsizetype k, const QList<Break>& breaks) const
{
    const Line& line = m_lines[begin + k];
    return k == 0 && 2 * line.extents[m_shape.unit].length < m_shape.fillWidth && breaks.size() > 2
        && breaks.at(1) == Break::Wrap && !m_lines[begin + 1].has(StartsLowerCase);
}

// The line below the other is marked as a paragraph's first by its indent, or by its outdent.
bool BreakFinder::startsParagraph(const Line& line, const Line& next) const
{
    if (m_shape.wrapper == Wrapper::HardCut)
        return false; // a hard cut's white space is the text's own
    if (m_shape.indentMark == IndentMark::Indented)
        return next.indent > m_shape.bodyIndent && next.indent <= m_shape.paragraphIndent + kIndentSlack;
    return m_shape.indentMark == IndentMark::Outdented && next.indent < m_shape.bodyIndent && line.indent >= m_shape.bodyIndent;
}

// Lines that stand alone (one line, or one with hanging continuations), two or more in a row,
// were laid out by hand where more than a third of those near each break end no sentence (verse,
// a list, a letter's closing): the breaks between them are lines. Paragraphs of one line end
// sentences.
void BreakFinder::markLineRuns(qsizetype begin, QList<Break>& breaks) const
{
    const auto evidence = [&](qsizetype k) -> const Evidence& { return m_evidence.at(begin + k - m_begin); };
    QList<qsizetype> ends; // the last line of each lone unit of the run
    const auto closeRun = [&] {
        const qsizetype inner = ends.size() - 1; // breaks between the run's units
        // Too few lines to tell: three or more stand for lines laid out by hand, two for paragraphs.
        if (m_shape.fewLines && !m_shape.blankSeparated) {
            for (qsizetype j = 0; inner >= 2 && j < inner; ++j) {
                if (breaks.at(ends.at(j)) == Break::Paragraph)
                    breaks[ends.at(j)] = Break::Line;
            }
            ends.clear();
            return;
        }
        for (qsizetype j = 0; j < inner; ++j) {
            qsizetype open = 0;
            qsizetype near = 0;
            for (qsizetype i = std::max<qsizetype>(0, j - kRunWindow); i < std::min(inner, j + kRunWindow + 1); ++i) {
                open += evidence(ends.at(i)).open;
                ++near;
            }
            const qsizetype k = ends.at(j);
            if (kOpenShare * open > near && breaks.at(k) == Break::Paragraph && !startsParagraph(m_lines[begin + k], m_lines[begin + k + 1]))
                breaks[k] = Break::Line;
        }
        ends.clear();
    };
    qsizetype unitStart = 0;
    for (qsizetype k = 0; k < breaks.size(); ++k) {
        if (breaks.at(k) == Break::Wrap)
            continue;
        bool alone = true;
        for (qsizetype j = unitStart; j < k && alone; ++j)
            alone = evidence(j).deeper;
        if (!alone)
            closeRun();
        else
            ends.append(k);
        unitStart = k + 1;
    }
    closeRun();
}

} // namespace PlainText

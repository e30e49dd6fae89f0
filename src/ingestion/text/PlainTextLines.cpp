#include "text/PlainTextLines.h"

#include "text/CancelToken.h"

#include <type_traits>

namespace PlainText {

namespace {

constexpr int kTabStop = 4;
constexpr int kMinimumMarks = 3;

int columnsOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x1100) // below the first wide range: nearly every character of a book
        return 1;
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF)
        || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F)
        || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

bool isMarkCharacter(QChar c)
{
    return c == u'*' || c == u'-' || c == u'_';
}

// UTF-8 bytes a UTF-16 unit takes beyond one (a surrogate pair takes four in all).
int utf8Extra(char16_t u)
{
    return int(u >= 0x80) + int(u >= 0x800) - int(char16_t(u - 0xD800) <= 0xDFFF - 0xD800);
}

bool isLowSurrogate(char16_t u)
{
    return char16_t(u - 0xDC00) <= 0xDFFF - 0xDC00;
}

struct Widths {
    bool oneColumnEach = true; // no tab and no wide character
    int utf8Extra = 0;         // UTF-8 bytes beyond one a character
    int lowSurrogates = 0;     // units that are no characters of their own
};

// All in one pass without a branch, so that the compiler turns it into vector code: nearly every
// line of a book has no tab and nothing in the first wide range or at or past U+2E80, where the
// others lie.
Widths widthsOf(QStringView text)
{
    unsigned other = 0;
    int extra = 0;
    int low = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        other |= unsigned(u == u'\t') | unsigned(char16_t(u - 0x1100) <= 0x115F - 0x1100) | unsigned(u >= 0x2E80);
        extra += utf8Extra(u);
        low += int(isLowSurrogate(u));
    }
    return Widths{other == 0, extra, low};
}

// The first word of the text.
QStringView firstWord(QStringView text)
{
    qsizetype k = 0;
    while (k < text.size() && !isBreakingSpace(text.at(k)))
        ++k;
    return text.first(k);
}

// At least three marks and nothing else but white space.
bool isMarkLine(QStringView text)
{
    int marks = 0;
    for (const QChar c : text) {
        if (isMarkCharacter(c))
            ++marks;
        else if (!isSpace(c))
            return false;
    }
    return marks >= kMinimumMarks;
}

Line describeLine(QStringView text)
{
    Line line;
    line.text = text;
    qsizetype i = 0;
    int column = 0;
    for (; i < text.size() && isSpace(text.at(i)); ++i)
        column = advance(column, text.at(i));
    if (i == text.size()) {
        line.kind = LineKind::Blank;
        return line;
    }
    line.indent = column;
    // The length ends at the last visible character, so trailing white space is not counted.
    qsizetype last = text.size() - 1;
    while (isSpace(text.at(last)))
        --last;
    line.trailingSpace = last + 1 < text.size();
    line.start = int(i);
    line.size = int(last + 1 - i);
    const QStringView visible = line.visible();
    const Widths widths = widthsOf(visible);
    int length = column + int(visible.size());
    if (!widths.oneColumnEach) {
        for (const QChar c : visible)
            column = advance(column, c);
        length = column;
    }
    // In bytes and in characters, the indent counts one a character.
    const QStringView word = firstWord(visible);
    int wordColumns = 0;
    int wordExtra = 0;
    int wordLow = 0;
    for (const QChar c : word) {
        wordColumns += columnsOf(c);
        wordExtra += utf8Extra(c.unicode());
        wordLow += int(isLowSurrogate(c.unicode()));
    }
    const int units = int(i + visible.size());
    line.extents[Columns] = Extent{length, wordColumns};
    line.extents[Bytes] = Extent{units + widths.utf8Extra, int(word.size()) + wordExtra};
    line.extents[Characters] = Extent{units - widths.lowSurrogates, int(word.size()) - wordLow};
    line.multiByte = widths.utf8Extra != 0;
    if (isMarkCharacter(text.at(i)) && isMarkLine(text.sliced(i))) {
        line.kind = LineKind::Mark;
        return line;
    }
    const QChar first = firstLetterOf(visible);
    line.marks = quint8((endsAtPause(visible) ? EndsAtPause : 0) | (endsSentence(visible) ? EndsSentence : 0)
                        | (visible.back() == u':' || visible.back() == u'\uFF1A' ? EndsInColon : 0)
                        | (first.isUpper() ? StartsUpperCase : 0) | (first.isLower() ? StartsLowerCase : 0));
    return line;
}

constexpr qsizetype kScanBlock = 32;

// Without a branch, so that the compiler turns it into vector code: line feed, form feed and
// carriage return all lie at or below '\r', and most blocks of a book hold none of them.
bool hasNoLineEnd(const QChar* units)
{
    unsigned low = 0;
    for (qsizetype k = 0; k < kScanBlock; ++k)
        low |= unsigned(units[k].unicode() <= u'\r');
    return low == 0;
}

// Where the line starting at from ends: at a line end or a form feed, else at the text's end.
qsizetype lineEnd(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size()) {
        if (end + kScanBlock <= text.size() && hasNoLineEnd(text.data() + end)) {
            end += kScanBlock;
            continue;
        }
        for (const qsizetype stop = qMin(text.size(), end + kScanBlock); end < stop; ++end) {
            const QChar c = text.at(end);
            if (c == u'\n' || c == u'\r' || c == u'\f')
                return end;
        }
    }
    return end;
}

// The most lines the text can make: one after each line end, a form feed making two (its line and
// a mark). Without a branch, and in blocks whose counts fit 16 bits, so that the compiler turns it
// into vector code.
qsizetype mostLines(QStringView text)
{
    constexpr qsizetype kBlock = 16384;
    qsizetype ends = 0;
    for (qsizetype start = 0; start < text.size(); start += kBlock) {
        quint16 inBlock = 0;
        for (const QChar c : text.sliced(start, qMin(kBlock, text.size() - start))) {
            const char16_t u = c.unicode();
            inBlock += quint16(u == u'\n') + quint16(u == u'\r') + quint16(2 * (u == u'\f'));
        }
        ends += inBlock;
    }
    return ends + 1;
}

bool isClosingMark(QChar c)
{
    return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == u'\u00BB' || c == u'\u201D'
        || c == u'\u2019' || c == u'\u300D' || c == u'\u300F' || c == u'\uFF09';
}

bool isOpeningMark(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'(' || c == u'[' || c == u'\u00AB' || c == u'\u201C'
        || c == u'\u2018' || c == u'\u201E' || c == u'\u300C' || c == u'\u300E' || c == u'\uFF08' || c == u'_';
}

} // namespace

int Line::cutLength(Unit unit) const
{
    return extents[unit].length + int(text.size() - start - size);
}

QChar firstLetterOf(QStringView word)
{
    qsizetype k = 0;
    while (k + 1 < word.size() && isOpeningMark(word.at(k)))
        ++k;
    return word.isEmpty() ? QChar() : word.at(k);
}

bool endsAtPause(QStringView visible)
{
    if (visible.isEmpty() || visible.back().isLetterOrNumber())
        return false;
    // A hyphen after a letter splits a word or a compound: no pause.
    return !(visible.back() == u'-' && visible.size() >= 2 && visible.at(visible.size() - 2).isLetter());
}

bool endsSentence(QStringView visible)
{
    qsizetype last = visible.size() - 1;
    while (last > 0 && isClosingMark(visible.at(last)))
        --last;
    if (last < 0)
        return false;
    const char16_t c = visible.at(last).unicode();
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026' || c == u'\u3002' || c == u'\uFF01' || c == u'\uFF1F';
}

int advance(int column, QChar c)
{
    return column + (c == u'\t' ? kTabStop - column % kTabStop : columnsOf(c));
}

LineTable::LineTable(QStringView text)
    : m_capacity(mostLines(text))
    , m_memory(m_capacity * qsizetype(sizeof(Line)))
    , m_first(reinterpret_cast<Line*>(m_memory.data()))
{
    static_assert(std::is_trivially_copyable_v<Line> && std::is_trivially_destructible_v<Line>);
}

void LineTable::append(const Line& line)
{
    Q_ASSERT(m_count < m_capacity);
    new (m_first + m_count++) Line(line);
}

void LineTable::read(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && !CancelToken::requested()) {
        qsizetype end = lineEnd(text, pos);
        const Line line = describeLine(text.sliced(pos, end - pos));
        const bool formFeed = end < text.size() && text.at(end) == u'\f';
        if (!formFeed || line.kind != LineKind::Blank)
            append(line);
        if (formFeed) {
            Line mark;
            mark.kind = LineKind::Mark;
            append(mark);
        } else if (end + 1 < text.size() && text.at(end) == u'\r' && text.at(end + 1) == u'\n') {
            ++end;
        }
        pos = end + 1;
    }
}

} // namespace PlainText

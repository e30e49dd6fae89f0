#pragma once

// The lines of a decoded plain text, each measured as it is read, in one pass over its characters.
// The first stage of finding a text's paragraphs (PlainTextParagraphs). Stateless functions; any
// thread. A LineTable is filled by one thread and may then be read by several.
//
// Line ends are "\n", "\r\n" and a lone "\r"; a form feed ends a line too and stands for a section
// break of its own, as does a line of nothing but at least three of "*", "-" and "_". A line's
// length and indent are counted in columns (a tab to the next multiple of 4, wide East Asian
// characters 2), and its length also in the bytes of its UTF-8 form and in characters: wrappers
// count in any of the three.

#include "text/LargeBuffer.h"

#include <QChar>
#include <QStringView>

#include <span>

namespace PlainText {

enum class LineKind : quint8 { Blank, Text, Mark };

// What a wrapper counted a line's length in.
enum Unit { Columns = 0, Bytes = 1, Characters = 2 };
constexpr int kUnits = 3;

// A line's length as a wrapper counted it.
struct Extent {
    int length = 0;    // up to the last visible character, indent included
    int firstWord = 0; // of the first word
};

// What ends a text line and what starts it, read with it.
enum LineMark : quint8 {
    EndsAtPause = 1,    // its last character is no letter, no digit and no hyphen after a letter
    EndsSentence = 2,   // a full stop, an exclamation or question mark or an ellipsis ends it
    EndsInColon = 4,
    StartsUpperCase = 8, // opening quotes and brackets aside
    StartsLowerCase = 16,
};

struct Line {
    QStringView text; // without its line end
    LineKind kind = LineKind::Text;
    quint8 marks = 0; // LineMark
    bool trailingSpace = false; // white space after the last visible character
    bool multiByte = false;     // more bytes than characters in UTF-8
    int indent = 0; // columns of leading white space
    int start = 0;  // units of leading white space
    int size = 0;   // units from the first visible character to the last
    Extent extents[kUnits];

    bool has(LineMark mark) const { return marks & mark; }
    // Columns up to the last visible character, indent included.
    int length() const { return extents[Columns].length; }
    // The text without its leading and trailing white space (never empty for a text line).
    QStringView visible() const { return text.sliced(start, size); }
    // Its length in the unit with the white space after its last visible character, as a hard cut
    // counts it.
    int cutLength(Unit unit) const;
};

// QChar::isSpace, answered without the Unicode tables below U+1680: no white space lies between
// U+00A0 and U+1680, so most letters of most scripts are answered at once.
inline bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x1680)
        return u == u' ' || (u >= u'\t' && u <= u'\r') || u == 0x85 || u == 0xA0;
    return c.isSpace();
}

// White space a wrapper may break a line at: not a no-break space.
inline bool isBreakingSpace(QChar c)
{
    return isSpace(c) && c != u'\u00A0' && c != u'\u2007' && c != u'\u202F';
}
// The column after c, standing at column.
int advance(int column, QChar c);

// The text (a word, a line) ends at a pause: its last character is no letter, no digit and no
// hyphen after a letter (which splits a word or a compound).
bool endsAtPause(QStringView text);
// The text ends a sentence: its last character, closing quotes and brackets aside, is a full stop,
// an exclamation or question mark or an ellipsis, Latin or ideographic.
bool endsSentence(QStringView text);
// The first character of the text, opening quotes and brackets aside.
QChar firstLetterOf(QStringView text);
inline bool startsUpperCase(QStringView text) { return firstLetterOf(text).isUpper(); }
inline bool startsLowerCase(QStringView text) { return firstLetterOf(text).isLower(); }

// The lines of a text. A book has tens of thousands, and the first touch of each page of fresh
// memory costs a fault: the table takes its memory at once, sized for the most lines the text can
// make, and touches only the part its lines fill.
class LineTable {
public:
    explicit LineTable(QStringView text);

    // Reads the text's lines into the table, stopping early when the thread's CancelToken is set.
    void read(QStringView text);
    std::span<const Line> lines() const { return {m_first, size_t(m_count)}; }

private:
    void append(const Line& line);

    qsizetype m_capacity;
    LargeBuffer m_memory;
    Line* m_first;
    qsizetype m_count = 0;
};

} // namespace PlainText

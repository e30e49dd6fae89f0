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

struct Line {
    QStringView text; // without its line end
    LineKind kind = LineKind::Text;
    bool trailingSpace = false; // white space after the last visible character
    bool multiByte = false;     // more bytes than characters in UTF-8
    int indent = 0; // columns of leading white space
    int length = 0; // columns up to the last visible character, indent included
    Extent extents[kUnits];

    // The text without its leading and trailing white space (never empty for a text line).
    QStringView visible() const;
    // Its length in the unit with the white space after its last visible character, as a hard cut
    // counts it.
    int cutLength(Unit unit) const;
};

// QChar::isSpace, answered without the Unicode tables below U+1680.
bool isSpace(QChar c);
// White space a wrapper may break a line at: not a no-break space.
bool isBreakingSpace(QChar c);
// The column after c, standing at column.
int advance(int column, QChar c);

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

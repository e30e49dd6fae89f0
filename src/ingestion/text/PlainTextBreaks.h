#pragma once

// Decides each line break of a plain text on its own evidence: the third stage of finding its
// paragraphs (PlainTextParagraphs), after its lines are read (PlainTextLines) and its shape is
// measured (PlainTextShape). One BreakFinder for each section of a text and thread: prepare() for
// the section, then decide() for each of its blocks, before any paragraph is written over them.
//
// A break between two text lines with no blank line between them is one of three:
// - a wrap: the text runs on (the wrapper's line, or a long verse line's continuation);
// - a line: the author ended a line of verse, a list, an address or a letter's closing;
// - a paragraph: the author ended a paragraph, a heading or a block.
// Each is decided from the lines around it, so that one text may hold prose, verse, a letter and
// a list:
// - A break is wrap-like when the wrapper the text shows could have made it (PlainTextShape). Among
//   lines of one indent past the body, a run of four or more that each but the last break as a
//   wrapper would against the longest of them (three, when none of them ends at a pause) is a
//   paragraph of a quotation wrapped narrower than the text: its breaks are wraps, and its
//   indent marks no paragraph.
// - Wrap-like breaks are still ends of lines the author laid out where those around them end at
//   pauses and before capitals far more often than the words inside the lines do, those of the
//   whole text and those of the lines around alike (a G-test of the counts over the eight
//   wrap-like breaks on either side, at one in a thousand), or where most breaks near it are not
//   wrap-like and end no sentence (verse of lines as long as the text's) while it ends at a pause
//   or before a capital.
// - Where lines indented past the least of the block follow wrap-like lines, four times as often
//   as they follow others or more, and follow at least half as many wrap-like lines as lines at
//   the least indent do, the text hangs its wrapped lines: such a line goes on the one above, and
//   a wrap-like line above one that is not indented ends a line of its own.
// - In a text whose paragraphs are led by an indent or an outdent, a line so marked starts a
//   paragraph; lines indented past the paragraph indent stand on their own.
// - Among prose, a line that stops short in mid-sentence (no colon ending it) runs on when it
//   goes on a paragraph or is itself of prose length: a wrapper that balances its lines, or a
//   hand, left it short. So does the first of two lines, of prose length and in mid-sentence. In a
//   text marked by neither blank lines nor indents, a full line that ends a sentence above one
//   that opens with a quotation mark or a dialogue dash ends its paragraph.
// - In a blank-separated text, a block whose breaks are mostly no wraps was laid out by hand: all
//   its breaks are lines. In others of its blocks a short line joins its paragraph, but for the
//   block's first when it fills less than half the width above a paragraph that does not go on in
//   lower case (a heading).
// - A line stands alone when the breaks before and after it are not wraps, or when it goes on in
//   indented continuations only. In a run of two or more, the breaks are lines where more than a
//   third of the lines near each (eight on either side) end no sentence: verse, a list, a letter's
//   closing laid out by hand; elsewhere they are paragraphs, as one-line paragraphs of dialogue
//   end sentences. Every other break that is no wrap ends a paragraph.
// - In a text of fewer than 24 lines, a line runs on when the next goes on in lower case after a
//   line of prose length, or is the second of two on their own; or when it stops after a letter
//   at prose length. Three or more lines that stand alone in a row are laid out by hand, two are
//   paragraphs.

#include "text/PlainTextShape.h"

#include <QList>

#include <span>

namespace PlainText {

enum class Break : quint8 { Wrap, Line, Paragraph };

// A rate with its logarithm and that of its complement, worked out once.
struct LoggedRate {
    explicit LoggedRate(double rate);
    double rate;
    double log;
    double restLog;
};

class BreakFinder {
public:
    BreakFinder(std::span<const Line> lines, const TextShape& shape);
    ~BreakFinder();

    // Reads the lines from begin to end, a section of the text that starts after a blank line or
    // at the text's start; the blocks decide() is asked about lie in it.
    void prepare(qsizetype begin, qsizetype end);
    // The breaks of the text lines from begin to end, a run with no blank line or mark among them:
    // breaks[k] is how the line begin + k meets the next. The last is a paragraph.
    void decide(qsizetype begin, qsizetype end, QList<Break>& breaks) const;

private:
    struct Evidence;
    struct Counts;
    struct Around {
        bool patterned = false; // the line ends are a hand's, by their pauses and capitals
        bool ragged = false;    // most lines stop short of the width in mid-sentence
        bool hanging = false;   // wrapped lines hang indented below their first
    };
    bool isWrapLike(qsizetype i, int width) const;
    bool runsOnInShortText(qsizetype i, bool firstOfTwo) const;
    void markQuotes(qsizetype block, qsizetype blockEnd);
    Counts countsAround(qsizetype k, qsizetype* from, qsizetype* to) const;
    Around around(qsizetype k) const;
    bool runsOn(qsizetype begin, qsizetype k, qsizetype count, const QList<Break>& breaks) const;
    bool isDeep(const Line& line) const;
    WordCounts wordsOf(qsizetype from, qsizetype to) const;
    void markLineRuns(qsizetype begin, QList<Break>& breaks) const;
    bool startsParagraph(const Line& line, const Line& next) const;
    bool isHeading(qsizetype begin, qsizetype k, const QList<Break>& breaks) const;

    std::span<const Line> m_lines;
    const TextShape& m_shape;
    LoggedRate m_pause;   // the text's rate of words ending at a pause
    LoggedRate m_capital; // its rate of capitals after words ending no sentence
    qsizetype m_begin = 0;      // the section's first line
    QList<Evidence> m_evidence; // of each line of the section
    QList<Counts> m_sums;       // of the lines before each
    QList<qsizetype> m_wraps;   // the lines of the section above wrap-like breaks
    // The words inside each line of the section, counted when first asked for.
    mutable QList<WordCounts> m_words;
    mutable QList<bool> m_counted;
};

} // namespace PlainText

#pragma once

// What a plain text shows of how its lines were made: the second stage of finding its paragraphs
// (PlainTextParagraphs). Measured once per text from all its lines, in a few passes whose time is
// linear in their number; the choices of each line break are made later, line by line
// (PlainTextBreaks). Stateless functions; any thread.
//
// - The wrap width is the length of the 95th-percentile line (nearest rank). Above 120 columns
//   nobody wraps by hand: every line is a paragraph (books with one paragraph per line).
// - The fill width is the length that all but one in a hundred lines stay within, in columns, in
//   the bytes of UTF-8 or in characters, whichever the wrapper counted in: the unit a hard cut
//   stopped most lines exactly at, else the one that leaves the fewest lines with room for two
//   more words.
// - A line is tight when the next line's first word would not have fit on it within the fill
//   width, near when that word would have but not the two first words. The wrapper cut lines hard
//   (fold without -s, East Asian text broken every so many characters) when at least eight lines
//   stop exactly at the fill width and no fewer than stop tight short of it; it was greedy when
//   at least eight lines are tight and at most one in fifty as many lines of three quarters of
//   the width or more are not, in mid-sentence (ending no sentence, the next line going on in
//   lower case: a greedy wrapper leaves a line with room for the next word only where a paragraph
//   ends, one that balances its lines anywhere), counting the space after a line's last word or not; it left
//   white space
//   at the end of each line it broke (fold -s, flowed text) when nine in ten tight lines and at
//   most one in ten others show it. Any other wrapper, an optimal one (fmt, par), an editor or a
//   hand, fills a line when it is tight, or near and no further short of the fill width than all
//   but one in a hundred of the lines it broke in mid-sentence (the next going on in lower case).
//   A line whose next line is one word that would have fitted is never filled. No wrapper is seen
//   in a text of fewer than 24 text lines.
// - The body indent is the most common indent (the smaller on a tie). Paragraphs are led by an
//   indent when at least two lines, and one in fifty, are indented past the body right below a
//   body line (in a short text one such line of prose length will do), by an outdent (hanging
//   paragraphs) when as many stand left of a body indented past the margin; in either case more
//   of them than runs of blank lines (else the blank lines mark the paragraphs, and the indented
//   lines are a verse's couplets or refrains), and most of them below a line that ends a
//   sentence, as a paragraph's last line does (else they are a verse's indented lines).
// - The text is blank-separated when one in fifty of its lines, or more, is followed by a run of
//   blank lines before more text: the most common run then ends a paragraph, and a longer one is
//   a gap. Two blank lines or more below the text's first line, a title, count for nothing: they
//   set the title apart.
// - The words inside the lines, taken evenly through the text, give the rates at which a word
//   ends at a pause (any mark but a letter or a digit) and at which a word after one that ends no
//   sentence starts in upper case. A wrapper breaks a line between two words taken at random, so
//   the lines it broke end at these rates; the lines of verse, lists and letters end where their
//   phrases do, at pauses and before capitals far more often.

#include "text/PlainTextLines.h"

#include <QStringView>

#include <span>

namespace PlainText {

enum class Wrapper : quint8 {
    None,       // no line is known to be broken by a wrapper
    Greedy,     // each line it broke is tight
    Filling,    // each line it broke is tight or near
    SoftBreaks, // each line it broke ends in white space
    HardCut,    // each line it broke stops at the fill width exactly
};

enum class IndentMark : quint8 { None, Indented, Outdented };

struct TextShape {
    int wrapWidth = 0; // columns
    bool linesAreParagraphs = false;
    bool fewLines = false; // too few for the statistics: lines are judged by their shape alone
    Unit unit = Columns;   // what the wrapper counted
    int fillWidth = 0;     // in that unit
    Wrapper wrapper = Wrapper::None;
    // The wrapper counted the space after a line's last word (GNU fold -s does, with white space
    // stripped later): a next word fit only with one unit to spare.
    bool countsSpace = false;
    // How far short of the fill width a wrapper that balances its lines leaves them.
    int fillSlack = 0;
    int bodyIndent = 0;
    IndentMark indentMark = IndentMark::None;
    int paragraphIndent = 0; // the indent that marks a paragraph's first line
    bool blankSeparated = false;
    int separatorRun = 0; // blank lines that end a paragraph without a gap
    double pauseRate = 0.5;
    double capitalRate = 0.5;
};

TextShape measureText(std::span<const Line> lines);

// How often the words inside the lines (each but a line's last) end at a pause, and how often one
// after a word that ends no sentence starts in upper case: one line in every stride read. Each
// rate counts one hit more and one word without, so that no rate is 0 or 1.
struct WordRates {
    double pause = 0;
    double capital = 0;
};
WordRates wordRates(std::span<const Line> lines, qsizetype stride = 1);

// The counts the rates come from, to be summed over lines.
struct WordCounts {
    qsizetype words = 0;
    qsizetype pauses = 0;
    qsizetype openEnded = 0; // words that end no sentence, before another
    qsizetype capitals = 0;  // words after those that start in upper case

    WordCounts& operator+=(const WordCounts& other)
    {
        words += other.words;
        pauses += other.pauses;
        openEnded += other.openEnded;
        capitals += other.capitals;
        return *this;
    }
    WordRates rates() const;
};
// Adds the counts of the words inside the text (each but its last).
void countWords(QStringView text, WordCounts& counts);

// How a line meets a width, given the line after it.
enum class Fit : quint8 {
    Tight, // the next line's first word would not have fit on it
    Near,  // that word would have, but not the first two
    Room,  // two words would have fit
};
Fit fitOf(const Line& line, const Line& next, Unit unit, int width);

} // namespace PlainText

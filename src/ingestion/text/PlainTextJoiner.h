#pragma once

// Joins the lines of one paragraph, or of one verse line and its continuations, into one text: the
// last stage of finding a text's paragraphs (PlainTextParagraphs) before the blocks are handed on.
// Made once per text on one thread; join() may then be called from any thread, several at once.
//
// Where two lines meet:
// - A hard cut (fold without -s) leaves the white space it cut at on either line: it is kept, and
//   where there is none the cut was inside a word, which is joined without a space.
// - Between two wide East Asian characters (Chinese, Japanese) no space is put, as a browser
//   removes a segment break there.
// - A line that ends in a hyphen after a letter, above a line that starts with a letter, split a
//   word or ends the first part of a compound. The text tells which: the word joined, or the
//   compound with its hyphen, found elsewhere in the text inside a line, more often than the
//   other (a text of more than 512 Ki characters is read one line in every few, evenly); where
//   neither is found, whichever the text's other hyphenated line ends showed more
//   often (the hyphen kept when they showed nothing). A split word is joined without the hyphen, a
//   compound keeps it; neither gets a space. A next part in upper case is a compound.
// - Elsewhere one space.

#include "text/PlainTextShape.h"

#include <QHash>
#include <QString>

#include <span>

namespace PlainText {

class LineJoiner {
public:
    // Reads the whole text for the words of its hyphenated line ends, if it has any.
    LineJoiner(std::span<const Line> lines, const TextShape& shape);

    // Writes the visible text of the lines from begin to end, joined, at out, which may be where
    // the first of them stands; returns the end of what it wrote, never more units than the lines
    // and their line ends hold.
    char16_t* join(qsizetype begin, qsizetype end, char16_t* out) const;
    // The same as a string.
    QString joined(qsizetype begin, qsizetype end) const;

private:
    enum class Meeting : quint8 { Space, Touching, DropHyphen };
    Meeting meeting(const Line& line, const Line& next) const;
    void countHyphenatedWords();
    void countWords(QHash<QString, qsizetype>& seen) const;

    std::span<const Line> m_lines;
    const TextShape& m_shape;
    // Each word split at a line end (by its parts in lower case): whether the hyphen goes.
    QHash<quint64, bool> m_dropsHyphen;
};

} // namespace PlainText

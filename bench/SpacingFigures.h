#pragma once

// How loose the justified lines of a book come out, as the reader sets them (LineJustifier): the
// lines whose widest space is at least three or five times its natural width, the lines whose
// letters are spaced (letter spacing, or a gap opened inside a word: between the words of scripts
// written without spaces, between the pieces of a word cut to fit), and the largest of each.
// Gathered per paragraph from the layout's line observer; plain value, one per thread, summed.

#include "KnuthPlass.h"
#include "PreparedChunk.h"

#include <QStringList>

class SpacingFigures {
public:
    void addParagraph(const PreparedChunk& chunk, const PreparedParagraph& paragraph,
                      const QList<KnuthPlass::Item>& items, double lineWidth, const QList<KnuthPlass::Line>& lines);
    void add(const SpacingFigures& other);

    // spaced3x, spaced5x (lines), letter_spaced (lines), max_space (times natural), max_letter_em.
    QStringList fields() const;

private:
    qint64 m_wide3 = 0;
    qint64 m_wide5 = 0;
    qint64 m_letterSpaced = 0;
    double m_maxSpace = 0;
    double m_maxLetter = 0; // in ems of the paragraph's font
};

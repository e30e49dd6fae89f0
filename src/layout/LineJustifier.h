#pragma once

// How one broken line is set: how far its spaces stretch or shrink, and how much spacing its
// letters take. Part of chunk layout, which places the line with the setting; the benchmark asks
// it too, to report how loose lines come out.
//
// A justified line fills the column whatever its ratio: when no set of breaks keeps every line
// within the breaker's first tolerance, an underfull line is stretched, as TeX sets one, rather
// than left short, which would read as the end of a paragraph. The last line of a paragraph, and a
// line before a forced break, is aligned as text-align-last says (the start side by default), and
// stretched to the column only under text-align-last: justify.
//
// Only real spaces open gaps between words. The glue of no width the breaker is given between the
// characters of Chinese and Japanese, between the words of Thai and the other scripts written
// without spaces, and between the pieces of a word cut to fit, is never drawn as a gap: what it
// stretches goes to the line's letters as spacing (each letter of Latin, Greek, Cyrillic, Chinese,
// Japanese and Korean text, each grapheme cluster of Thai and Lao). So does the excess of a line
// so loose that its spaces would grow past twice their width. A letter takes at most a twentieth of
// an em; what the letters cannot take widens the spaces, and a line without spaces is left short
// of the column rather than spaced further. Scripts whose letters join or stack (Arabic,
// Devanagari and the other Indian scripts, Khmer, Burmese, Hebrew with its marks) take no spacing.
//
// Pure; any thread.

#include "KnuthPlass.h"
#include "PreparedChunk.h"

#include <QList>
#include <QVarLengthArray>

struct LineSetting {
    double ratio = 0;         // the adjustment the line's spaces are set at
    double letterSpacing = 0; // after each letter of the texts that take it
    TextAlign align = TextAlign::Left; // where the line sits when it does not fill the column
    // On a letter-spaced line, for item line.start + i, how many letters take the spacing (0 for
    // an item whose text does not take it).
    QVarLengthArray<int, 64> letters;

    // The width glue is drawn at: a space at the line's ratio, glue of no width not at all.
    double glueWidth(const KnuthPlass::Item& glue) const
    {
        return glue.width > 0 ? glue.width + ratio * (ratio < 0 ? glue.shrink : glue.stretch) : 0;
    }
    int lettersAt(int offset) const { return letterSpacing > 0 ? letters[offset] : 0; }
};

namespace LineJustifier {

// Spaces grow to twice their width (ratio 2, the breaker's first tolerance) before the letters of
// a loose line take a share of its slack, each at most a twentieth of an em: tracking readers do
// not notice, where spaces three times as wide show as holes.
constexpr double kSpaceRatioCap = 2;
constexpr double kMaxLetterSpacing = 0.05;

LineSetting set(const PreparedChunk& chunk, const PreparedParagraph& paragraph,
                const QList<KnuthPlass::Item>& items, const KnuthPlass::Line& line, double lineWidth);

} // namespace LineJustifier

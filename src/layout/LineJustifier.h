#pragma once

// How one broken line is set: how far its spaces stretch or shrink, and how much spacing its
// letters take. Part of chunk layout, which places the line with the setting; the benchmark asks
// it too, to report how loose lines come out.
//
// A justified line fills the column whatever its ratio: when no set of breaks keeps every line
// within the breaker's first tolerance, an underfull line is stretched, as TeX sets one, rather
// than left short, which would read as the end of a paragraph. A line so loose that its spaces
// would grow past twice their width lets the letters of its Latin, Greek and Cyrillic words share
// the excess, up to a twentieth of an em each; only what they cannot take widens the spaces more.
//
// Pure; any thread.

#include "KnuthPlass.h"
#include "PreparedChunk.h"

#include <QList>
#include <QVarLengthArray>

struct LineSetting {
    double ratio = 0;         // the adjustment the line's glue is set at
    double letterSpacing = 0; // after each letter of the texts that take it
    // On a letter-spaced line, for item line.start + i, how many letters take the spacing (0 for
    // an item whose text does not take it).
    QVarLengthArray<int, 64> letters;

    double glueWidth(const KnuthPlass::Item& glue) const
    {
        return glue.width + ratio * (ratio < 0 ? glue.shrink : glue.stretch);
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
                const QList<KnuthPlass::Item>& items, const KnuthPlass::Line& line);

} // namespace LineJustifier

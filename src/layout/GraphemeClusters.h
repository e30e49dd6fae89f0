#pragma once

// The grapheme clusters of a text (ICU's character break iterator, UAX #29): what a reader sees as
// one character, and the only places a word may be cut or its letters spaced apart. A letter with
// its accents, a Thai consonant with its vowel and tone marks, a flag (two regional indicators), an
// emoji family joined by zero-width joiners or with a skin tone are each one cluster.
//
// Pure functions; any thread (each thread keeps its own iterator).

#include <QList>
#include <QStringView>

namespace GraphemeClusters {

// The offsets inside text (0 < offset < size) between two clusters, in increasing order.
QList<qsizetype> boundaries(QStringView text);

// The number of clusters in text.
qsizetype count(QStringView text);
// The number of clusters in text, a cluster that ends in a Khmer coeng or a Burmese stacker
// (U+17D2, U+1039) joined to the next as the font sets them: one stacked syllable.
qsizetype syllables(QStringView text);

} // namespace GraphemeClusters

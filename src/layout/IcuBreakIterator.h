#pragma once

// ICU's break iterators, opened once per thread and kept: opening one loads its rules (and, for
// lines, its dictionaries), which costs far more than breaking a paragraph.
//
// Any thread; each uses its own iterators.

#include <QStringView>

#include <functional>

namespace IcuBreakIterator {

enum Kind { Characters, Lines };

// Calls found with every boundary inside text (0 < offset < size), in increasing order: between
// grapheme clusters, or where a line may break (UAX #14 with ICU's dictionaries). Nothing when ICU
// cannot open the iterator.
void forEachBoundary(Kind kind, QStringView text, const std::function<void(qsizetype)>& found);

} // namespace IcuBreakIterator

#pragma once

// How much text a reflowable book may have before it is refused. A book is held as chunks, as
// prepared chunks (all of them, or those around the reader in a large book) and as layouts, so
// what it needs grows with its text; a book that would need more than the budget is refused with
// a message instead of exhausting the machine's memory.
//
// Stateless; any thread.

#include "content/BookCostMeter.h"
#include "content/ContentModel.h"

#include <QList>
#include <QString>

namespace BookMemoryBudget {

// What a book costs per character of text at its peak, with room to spare: the stretch of its
// opening, when its file, its decoded text and its chunks exist side by side, and chapters dense
// with markup, whose chunks hold a style for every few words (a large book of plain paragraphs
// needs about 12).
constexpr qint64 kBytesPerCharacter = BookCostMeter::kBytesPerCharacter;

// A quarter of the memory the process may have: the machine's physical memory, or less where
// the process is held to less (an address-space limit, as `ulimit -v` sets; a control group's
// memory limit). 1 GiB where none of them can be learnt. A book that would take the process to
// its limit would leave no memory to the rest of it: the window's painting would fail first.
qint64 defaultBudget();

// True when a book of this many characters of text fits within budgetBytes.
bool fits(qint64 characters, qint64 budgetBytes);
// The same for a book of these chunks, counted by their weight.
bool fits(const QList<ContentChunk>& chunks, qint64 budgetBytes);

// The message of a book refused for what it would cost, counted at `needed` bytes or more
// against `budget`, with the path; the log says so too.
QString refusal(qint64 needed, qint64 budget, const QString& path);
// The same for the count of a meter.
QString refusal(const BookCostMeter& meter, const QString& path);

} // namespace BookMemoryBudget

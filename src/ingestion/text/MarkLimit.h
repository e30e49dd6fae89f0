#pragma once

// MarkLimit: keeps at most kMaxMarks combining marks in a row on each letter of a book's text.
// Unicode's Stream-Safe Text Format (UAX #15) holds a letter to 30 combining characters; a letter
// with millions (an 11 KB chapter of one letter and five million accents) costs the text shaper
// half a minute for every measure and every paint of its word, and shows one smear whatever their
// number. The marks past the limit are left out; text without such a run is returned as it came,
// without a copy.
//
// Stateless; any thread.

#include <QString>

namespace MarkLimit {

constexpr int kMaxMarks = 30;

QString apply(const QString& text);

} // namespace MarkLimit

#pragma once

// Where the lines of a paragraph may break, found in one pass over its whole text: ICU's line
// breaking (UAX #14, with its dictionaries for Thai, Lao, Khmer, Burmese and the other scripts
// written without spaces between words), which knows spaces, hyphens and dashes, Chinese and
// Japanese characters with the punctuation that may not start or end a line, emoji and the rest;
// and, inside a web address or a file path, after each of / . - _ ? & = # and \, where a reader
// expects a long address to be cut. What the text itself marks (a soft hyphen, a zero-width space,
// a word joiner) is in ICU's answer too. Text of plain Latin or Cyrillic prose (letters, digits,
// spaces, common punctuation, quotes and dashes) is answered without ICU, by the few rules of
// UAX #14 such text meets: the same answers, in a fraction of the time. Hyphenation and the cuts of a word wider than its column
// (between grapheme clusters) are added by their callers.
//
// Pure; any thread.

#include <QList>
#include <QStringView>

namespace BreakOpportunities {

// What lies on either side of a break decides what it looks like.
enum Kind : quint8 {
    None = 0,
    Line,       // after spaces, or between two characters not told apart below
    AfterDash,  // after a hyphen or dash inside a word ("well-|known"), as after an explicit hyphen
    BeforeDash, // before a dash ("there|—there"): a line starting with it reads as a new speaker
    Letters,    // beside a character set alone (Chinese, Japanese, Korean, emoji, a flag) or
                // between the words of Thai, Lao, Khmer and Burmese: nothing shows at the break
    Address,    // inside a web address or a path, after one of its separators
};

// One Kind per offset of text, size() + 1 of them: at[i] tells whether and how a line may break
// before text[i]. The ends of the text are None, as are the places a forced break (a newline)
// stands.
QList<quint8> find(QStringView text);

// Whether token (text between spaces) reads as a web address or a file path: it names a scheme
// ("://"), starts with "www.", or has two or more "/" or "\" between its parts.
bool isAddress(QStringView token);

} // namespace BreakOpportunities

#include "text/MarkLimit.h"

#include <cstring>

namespace MarkLimit {

namespace {

// How many units the character at i takes (2 for a surrogate pair), and whether it is a
// nonspacing or enclosing mark, stacked on the letter before it. Every script's marks lie at
// U+0300 or above, so most text is passed by the first test.
qsizetype character(const QString& text, qsizetype i, bool* stacked)
{
    const QChar c = text.at(i);
    *stacked = false;
    if (c.unicode() < 0x0300)
        return 1;
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const QChar::Category category = pair ? QChar::category(QChar::surrogateToUcs4(c, text.at(i + 1))) : c.category();
    *stacked = category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
    return pair ? 2 : 1;
}

// Whether the four units from i on are all Latin-1 (below U+0100), read at once: no mark is among them,
// and most text is so.
bool fourInLatin1(const QString& text, qsizetype i)
{
    quint64 four = 0;
    std::memcpy(&four, text.constData() + i, sizeof four);
    return (four & 0xFF00FF00FF00FF00ull) == 0;
}

// Where the first mark past the limit starts, or -1 when there is none.
qsizetype firstExcess(const QString& text)
{
    int marks = 0;
    bool stacked = false;
    qsizetype i = 0;
    while (i < text.size()) {
        if (i + 4 <= text.size() && fourInLatin1(text, i)) {
            marks = 0;
            i += 4;
            continue;
        }
        const qsizetype length = character(text, i, &stacked);
        marks = stacked ? marks + 1 : 0;
        if (marks > kMaxMarks)
            return i;
        i += length;
    }
    return -1;
}

} // namespace

QString apply(const QString& text)
{
    const qsizetype from = firstExcess(text);
    if (from < 0)
        return text;
    QString kept = text.left(from);
    int marks = kMaxMarks;
    bool stacked = false;
    for (qsizetype i = from, length = 0; i < text.size(); i += length) {
        length = character(text, i, &stacked);
        marks = stacked ? marks + 1 : 0;
        if (marks <= kMaxMarks)
            kept += QStringView(text).mid(i, length);
    }
    return kept;
}

} // namespace MarkLimit

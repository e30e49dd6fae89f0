#include "text/MarkLimit.h"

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

// Where the first mark past the limit starts, or -1 when there is none.
qsizetype firstExcess(const QString& text)
{
    int marks = 0;
    bool stacked = false;
    for (qsizetype i = 0, length = 0; i < text.size(); i += length) {
        length = character(text, i, &stacked);
        marks = stacked ? marks + 1 : 0;
        if (marks > kMaxMarks)
            return i;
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

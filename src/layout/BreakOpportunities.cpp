#include "BreakOpportunities.h"

#include "IcuBreakIterator.h"

#include <algorithm>

namespace BreakOpportunities {

namespace {

bool isSpace(QChar c)
{
    return c.isSpace();
}

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'/': case u'.': case u'-': case u'_': case u'?': case u'&': case u'=': case u'#': case u'\\':
        return true;
    default:
        return false;
    }
}

// After each separator of an address that a letter or digit follows: not inside "://" or "../",
// nor after the full stop that ends a sentence.
void markAddress(QStringView text, qsizetype from, qsizetype to, QList<quint8>& at)
{
    for (qsizetype i = from + 1; i + 1 < to; ++i) {
        if (isSeparator(text[i]) && text[i + 1].isLetterOrNumber() && at[i + 1] == None)
            at[i + 1] = Address;
    }
}

void markAddresses(QStringView text, QList<quint8>& at)
{
    // Most paragraphs hold no address: only one with a slash, a backslash or "www." is looked at.
    if (!text.contains(u'/') && !text.contains(u'\\') && !text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        while (start < n && isSpace(text[start]))
            ++start;
        qsizetype end = start;
        while (end < n && !isSpace(text[end]))
            ++end;
        if (end > start && isAddress(text.mid(start, end - start)))
            markAddress(text, start, end, at);
        start = end;
    }
}

} // namespace

bool isAddress(QStringView token)
{
    if (token.contains(QLatin1String("://")) || token.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return true;
    // Two separators with something between them and after them: "a/b/c", "/usr/share", "C:\x\y".
    for (const QChar separator : {QChar(u'/'), QChar(u'\\')}) {
        const qsizetype first = token.indexOf(separator);
        const qsizetype second = first < 0 ? -1 : token.indexOf(separator, first + 2);
        if (second > first && second + 1 < token.size())
            return true;
    }
    return false;
}

QList<quint8> find(QStringView text)
{
    QList<quint8> at(text.size() + 1, None);
    IcuBreakIterator::forEachBoundary(IcuBreakIterator::Lines, text, [&](qsizetype i) {
        // A newline forces its break; the paragraph's own items say so.
        if (text[i - 1] != u'\n')
            at[i] = Line;
    });
    markAddresses(text, at);
    return at;
}

} // namespace BreakOpportunities

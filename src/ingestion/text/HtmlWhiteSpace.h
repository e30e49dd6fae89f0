#pragma once

// White space as HTML and CSS define it: space, tab, line feed, carriage return and form feed.
// No-break and other Unicode spaces are content, so books' "&nbsp;" spacers survive. Any thread.

#include "text/IdeographicText.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

// Every ASCII space: HTML's and the vertical tab. The chunk builder collapses these in the text it
// is handed, so that no control character of a plain-text file (or one that markup keeps as
// content) reaches a line as a glyph of its own.
inline bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

inline bool isHtmlSpace(QChar c)
{
    return isAsciiSpace(c) && c.unicode() != u'\v';
}

// Whether a run of white space holding a segment break (a line end of the source) between the
// characters at before and after vanishes rather than becoming a blank: as CSS Text 3 has it,
// between two wide East Asian characters (Chinese and Japanese are set without spaces), and next
// to a zero-width space.
inline bool segmentBreakVanishes(QStringView text, qsizetype before, qsizetype after)
{
    if (text.at(before) == u'\u200B' || text.at(after) == u'\u200B')
        return true;
    return isIdeographicAt(text, before) && isIdeographicAt(text, after);
}

// Every run of white space in text becomes one blank, but for one holding a segment break where
// segmentBreakVanishes() says. `space` says whether the text follows white space (a leading run is
// then dropped) and, on return, whether the result ends in white space.
inline QString collapseHtmlSpaces(QStringView text, bool& space)
{
    QString collapsed(text.size(), Qt::Uninitialized);
    QChar* out = collapsed.data();
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isHtmlSpace(text.at(i))) {
            *out++ = text.at(i++);
            space = false;
            continue;
        }
        const qsizetype run = i;
        bool segmentBreak = false;
        for (; i < text.size() && isHtmlSpace(text.at(i)); ++i)
            segmentBreak = segmentBreak || text.at(i) == u'\n' || text.at(i) == u'\r';
        if (segmentBreak && run > 0 && i < text.size() && segmentBreakVanishes(text, run - 1, i))
            continue;
        if (!space)
            *out++ = u' ';
        space = true;
    }
    collapsed.truncate(out - collapsed.constData());
    return collapsed;
}

// The words of a list separated by white space (a class attribute, an "~=" attribute value).
inline QList<QStringView> htmlWords(QStringView text)
{
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isHtmlSpace(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !isHtmlSpace(text[i]))
            ++i;
        if (i > start)
            words.append(text.mid(start, i - start));
    }
    return words;
}

#include "BreakOpportunities.h"

#include "IcuBreakIterator.h"
#include "text/IdeographicText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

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
        if (isSeparator(text[i]) && text[i + 1].isLetterOrNumber() && at[i + 1] != AfterDash)
            at[i + 1] = Address;
    }
}

// Whether text may hold an address: a slash, a backslash or "www." in it. One pass, as most
// paragraphs hold none.
bool mayHoldAddress(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'/' || c == u'\\')
            return true;
        if ((c | 0x20) == u'w' && i + 3 < n && (text[i + 1].unicode() | 0x20) == u'w'
            && (text[i + 2].unicode() | 0x20) == u'w' && text[i + 3] == u'.')
            return true;
    }
    return false;
}

void markAddresses(QStringView text, QList<quint8>& at)
{
    if (!mayHoldAddress(text))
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

// The line break classes of UAX #14 that plain prose in Latin and Cyrillic letters is written with.
enum Class : quint8 { Other, Letter, Digit, Space, Infix, Quote, Hyphen, After, Dash, Ellipsis, Exclamation };

constexpr Class classOfCharacter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return Letter;
    if (c >= u'0' && c <= u'9')
        return Digit;
    switch (c) {
    case u' ': return Space;
    case u',': case u'.': case u':': case u';': return Infix;
    case u'\'': case u'"': case 0x00AB: case 0x00BB: case 0x2018: case 0x2019: case 0x201C: case 0x201D: return Quote;
    case u'-': return Hyphen;
    case 0x2013: return After;    // en dash
    case 0x2014: return Dash;     // em dash: before and after
    case 0x2026: return Ellipsis;
    case u'!': case u'?': return Exclamation;
    default: break;
    }
    // Latin letters with accents (not the signs × and ÷), Cyrillic letters.
    if ((c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) || (c >= 0x0400 && c <= 0x045F))
        return Letter;
    return Other;
}

constexpr std::array<quint8, 256> latin1Classes()
{
    std::array<quint8, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = classOfCharacter(char16_t(i));
    return table;
}

constexpr std::array<quint8, 256> kLatin1Classes = latin1Classes();

// Every character of prose passes here: the first 256 from a table.
inline Class classOf(char16_t c)
{
    return c < 256 ? Class(kLatin1Classes[c]) : classOfCharacter(c);
}

bool isWww(const char16_t* last)
{
    return (last[-2] | 0x20) == u'w' && (last[-1] | 0x20) == u'w' && (last[0] | 0x20) == u'w';
}

// The breaks UAX #14 allows before a character of class next, which follows previous (and that
// follows beforePrevious), or a run of spaces that follows beforeSpaces, and which afterNext
// follows; Other stands for the start or the end of the text.
bool breaksBefore(Class beforePrevious, Class previous, Class beforeSpaces, Class next, Class afterNext)
{
    if (next == Space)
        return false; // LB7
    if (previous == Space && next == Infix && afterNext == Digit)
        return true; // LB15c: a decimal after a space (" .5")
    if (previous == Space) // LB13, LB17, then LB18: after spaces
        return next != Infix && next != Exclamation && !(beforeSpaces == Dash && next == Dash);
    switch (next) {
    case Infix: case Exclamation: case Quote: case Hyphen: case After: case Ellipsis:
        return false; // LB13, LB19, LB21, LB22
    default:
        break;
    }
    if (previous == Quote || (previous == Dash && next == Dash))
        return false; // LB19, LB17
    if ((previous == Infix || previous == Hyphen) && next == Digit)
        return false; // LB25
    if (previous == Hyphen && next == Letter && (beforePrevious == Other || beforePrevious == Space))
        return false; // LB20a: a hyphen that starts a word is not a break ("-word")
    if (previous == Infix && next == Letter)
        return false; // LB29
    const bool alphanumeric = previous == Letter || previous == Digit;
    return !(alphanumeric && (next == Letter || next == Digit)); // LB23, LB25, LB28; else LB31
}

// What lies at a break in prose (the kinds kindInside finds, for these classes).
Kind kindInProse(Class previous, Class next)
{
    const auto dash = [](Class c) { return c == Hyphen || c == After || c == Dash; };
    if (previous == Space)
        return Line;
    if (dash(previous))
        return AfterDash;
    return dash(next) ? BeforeDash : Line;
}

// The answers ICU gives for text of those classes alone, without its cost: false, with at left as
// it was, for text that holds any other character. Such text holds no slash or backslash: it
// reads as an address only after "www.", which sawWww tells.
bool findInProse(QStringView text, QList<quint8>& at, bool& sawWww)
{
    const qsizetype n = text.size();
    Class beforePrevious = Other;
    Class previous = Other;
    Class beforeSpaces = Other;
    const char16_t* chars = text.utf16();
    Class next = n > 0 ? classOf(chars[0]) : Other;
    quint8* out = at.data();
    for (qsizetype i = 0; i < n; ++i) {
        const Class afterNext = i + 1 < n ? classOf(chars[i + 1]) : Other;
        if (next == Other)
            return false;
        if (next == Letter && previous == Letter) { // inside a word: most of the text
            beforePrevious = Letter;
            next = afterNext;
            continue;
        }
        if (i > 0 && breaksBefore(beforePrevious, previous, beforeSpaces, next, afterNext))
            out[i] = kindInProse(previous, next);
        if (next == Space && previous != Space)
            beforeSpaces = previous;
        if (next == Infix && chars[i] == u'.' && i >= 3 && isWww(chars + i - 1))
            sawWww = true;
        beforePrevious = previous;
        previous = next;
        next = afterNext;
    }
    return true;
}

char32_t codePointBefore(QStringView text, qsizetype at)
{
    if (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    return text[at - 1].unicode();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    return text[at].unicode();
}

int lineBreakClass(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_LINE_BREAK);
}

// Characters set like ideographs: each stands alone, and a line may break beside any of them; and
// the letters of the scripts broken between dictionary words.
bool standsAlone(char32_t c)
{
    if (c < 0x0E00)
        return false;
    if (c <= 0xFFFF && isIdeographic(char16_t(c)))
        return true;
    switch (lineBreakClass(c)) {
    case U_LB_IDEOGRAPHIC: case U_LB_CONDITIONAL_JAPANESE_STARTER: case U_LB_H2: case U_LB_H3:
    case U_LB_JL: case U_LB_JV: case U_LB_JT: case U_LB_E_BASE: case U_LB_E_MODIFIER:
    case U_LB_REGIONAL_INDICATOR: case U_LB_COMPLEX_CONTEXT:
        return true;
    default:
        return false;
    }
}

// The kind of the break at, which is not after a space.
Kind kindInside(QStringView text, qsizetype at)
{
    const char32_t before = codePointBefore(text, at);
    const char32_t after = codePointAt(text, at);
    if (standsAlone(before) || standsAlone(after))
        return Letters;
    if (u_charType(UChar32(before)) == U_DASH_PUNCTUATION)
        return AfterDash;
    if (u_charType(UChar32(after)) == U_DASH_PUNCTUATION)
        return BeforeDash;
    return Line;
}

void tellKinds(QStringView text, QList<quint8>& at)
{
    quint8* out = at.data();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (out[i] == Line && !text[i - 1].isSpace())
            out[i] = kindInside(text, i);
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
    bool sawWww = false;
    if (findInProse(text, at, sawWww)) {
        if (sawWww)
            markAddresses(text, at);
        return at;
    }
    std::fill(at.begin(), at.end(), None);
    IcuBreakIterator::forEachBoundary(IcuBreakIterator::Lines, text, [&](qsizetype i) {
        // A newline forces its break; the paragraph's own items say so.
        if (text[i - 1] != u'\n')
            at[i] = Line;
    });
    tellKinds(text, at);
    markAddresses(text, at);
    return at;
}

} // namespace BreakOpportunities

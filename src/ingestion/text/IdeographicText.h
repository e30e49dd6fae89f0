#pragma once

// Chinese and Japanese text, which is set without spaces and may break between any two of its
// characters. Any thread.

#include <QChar>
#include <QStringView>

inline bool isIdeographic(char16_t u)
{
    return (u >= 0x2E80 && u <= 0x9FFF) // radicals, CJK punctuation, kana, ideographs
        || (u >= 0xF900 && u <= 0xFAFF) // compatibility ideographs
        || (u >= 0xFF00 && u <= 0xFFEF); // full-width forms
}

// The character at the text's unit at: also an ideograph of the supplementary planes (U+20000 to
// U+3FFFF) when at is either half of its surrogate pair.
inline bool isIdeographicAt(QStringView text, qsizetype at)
{
    const QChar c = text.at(at);
    char32_t code = c.unicode();
    if (c.isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
        code = QChar::surrogateToUcs4(text.at(at - 1), c);
    else if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(c, text.at(at + 1));
    return code > 0xFFFF ? code >= 0x20000 && code <= 0x3FFFF : isIdeographic(char16_t(code));
}

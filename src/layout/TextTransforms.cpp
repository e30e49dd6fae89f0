#include "TextTransforms.h"

namespace TextTransforms {

namespace {

bool isWordSpace(QChar c)
{
    return c.isSpace();
}

// The full-width form of c; c itself when it has none. Spaces stay as they are: they still
// separate words and the lines break there.
char16_t fullWidthOf(char16_t c)
{
    if (c >= 0x21 && c <= 0x7E)
        return char16_t(c + 0xFEE0);
    switch (c) {
    case 0x00A2: return 0xFFE0; // cent
    case 0x00A3: return 0xFFE1; // pound
    case 0x00AC: return 0xFFE2; // not
    case 0x00AF: return 0xFFE3; // macron
    case 0x00A6: return 0xFFE4; // broken bar
    case 0x00A5: return 0xFFE5; // yen
    case 0x20A9: return 0xFFE6; // won
    default: return c;
    }
}

bool isHalfWidthForm(char16_t c)
{
    return (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE);
}

QString fullWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isHalfWidthForm(c)) {
            out += QChar(fullWidthOf(c));
            continue;
        }
        // Half-width katakana and hangul are compatibility forms of the full-width ones: their
        // normal form joins a sound mark to its kana.
        qsizetype end = i;
        while (end < text.size() && isHalfWidthForm(text[end].unicode()))
            ++end;
        out += text.mid(i, end - i).normalized(QString::NormalizationForm_KC);
        i = end - 1;
    }
    return out;
}

QString capitalized(const QString& text, bool& atWordStart)
{
    QString out = text;
    for (QChar& c : out) {
        if (isWordSpace(c)) {
            atWordStart = true;
            continue;
        }
        if (atWordStart && c.isLetter())
            c = c.toUpper();
        atWordStart = false;
    }
    return out;
}

} // namespace

QString applied(const QString& text, const TextStyle& style, bool& atWordStart)
{
    QString out;
    switch (style.textTransform) {
    case TextStyle::Uppercase:
        out = text.toUpper();
        break;
    case TextStyle::Lowercase:
        out = text.toLower();
        break;
    case TextStyle::Capitalize:
        out = capitalized(text, atWordStart);
        break;
    default:
        out = text;
        break;
    }
    if (style.textTransform != TextStyle::Capitalize && !text.isEmpty())
        atWordStart = isWordSpace(text.back());
    return style.fullWidth ? fullWidth(out) : out;
}

} // namespace TextTransforms

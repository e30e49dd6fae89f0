/*
 * Converts between the bytes of an INI settings file and Qt values. nextLine cuts raw data into
 * logical lines, skipping blank and comment lines and keeping quoted or backslash-escaped line
 * breaks inside a line. Section names and keys go through escapedKey and unescapedKey, where '/'
 * stands as a backslash and other characters as %XX or %UXXXX. A value is written by turning it
 * into text, with "@Type(...)" forms for non-strings, and then escaping and quoting that text. It
 * is read back by ValueReader, which resolves escapes and quotes and splits at unquoted commas,
 * and then by typedValue or typedList, which turn the "@" forms back into values.
 */
#include "IniSyntax.h"

#include <QDataStream>
#include <QIODevice>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <array>

namespace IniSyntax {

namespace {

// Bit flags, so one byte can carry several: a line break is both Blank and Special.
enum CharacterClass : unsigned char {
    Blank = 1,    // skipped before a line
    Special = 2,  // can end a line, open or close quotes, or escape the next character
    KeptInKeys = 4, // stands for itself in an escaped key
};

// Looked up once per byte of the file, so a table.
constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (char c : {' ', '\t', '\n', '\r'})
        classes[uchar(c)] |= Blank;
    for (char c : {'\n', '\r', '"', ';', '=', '\\'})
        classes[uchar(c)] |= Special;
    // Only ASCII letters, digits, '_', '-' and '.' keep their form in keys; everything else, '%'
    // included, is escaped by escapedKey.
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')
            classes[size_t(c)] |= KeptInKeys;
    }
    return classes;
}();

bool isBlank(char c)
{
    return kClasses[uchar(c)] & Blank;
}

bool isSpecial(char c)
{
    return kClasses[uchar(c)] & Special;
}

bool isKeptInKeys(char16_t c)
{
    // The c < 0x80 test comes first so that a UTF-16 unit never indexes past the 256-entry table.
    return c < 0x80 && (kClasses[c] & KeptInKeys);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

char hexDigit(uint value)
{
    // Only the low four bits are used, so callers pick digits by shifting: for 0xE9, hexDigit(0xE9
    // >> 4) is 'E' and hexDigit(0xE9) is '9'.
    return "0123456789ABCDEF"[value & 0xF];
}

// A value's text with its escapes resolved, and split at unquoted commas when it has any.
class ValueReader {
public:
    explicit ValueReader(QByteArrayView text)
        : m_text(text)
    {
    }

    // True when the value is a list (its items in `items`), else the string is in `single`.
    bool read(QString& single, QStringList& items)
    {
        // The helpers build into whatever m_current points at; after each comma that string is
        // appended to the items and cleared, so `single` also serves as the current item.
        m_items = &items;
        m_current = &single;
        skipBlanks();
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\\') {
                if (!readEscape())
                    return finish(false);
            } else if (c == '"') {
                ++m_at;
                m_quoted = true;
                // Any quote marks the current item as quoted, and a quoted item keeps its trailing
                // blanks: `"a "` reads as "a " with its space.
                m_inQuotes = !m_inQuotes;
                if (!m_inQuotes)
                    skipBlanks();
            } else if (c == ',' && !m_inQuotes) {
                // Blanks before an unquoted comma are cut and blanks after it are skipped, so `a ,
                // b` gives the items "a" and "b".
                if (!m_quoted)
                    chopTrailingBlanks();
                m_isList = true;
                items.append(*m_current);
                m_current->clear();
                m_quoted = false;
                ++m_at;
                skipBlanks();
            } else {
                readRun();
            }
        }
        return finish(!m_quoted);
    }

private:
    void skipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
        m_chopLimit = m_current->size();
    }

    // Plain text up to the next character with a meaning; its bytes are UTF-8, and a sequence an
    // escape cuts in two is joined again.
    void readRun()
    {
        // Starts one past m_at because the byte at m_at is never a stop character here; each call
        // consumes at least one byte, so the loop in read() always advances.
        qsizetype end = m_at + 1;
        while (end < m_text.size() && m_text[end] != '\\' && m_text[end] != '"' && m_text[end] != ',')
            ++end;
        *m_current += m_utf8(m_text.sliced(m_at, end - m_at));
        m_at = end;
    }

    // Past a backslash; false when the text ends right after it.
    bool readEscape()
    {
        ++m_at;
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at++];
        static const char kSimple[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                          {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
        for (const auto& simple : kSimple) {
            if (c == simple[0]) {
                *m_current += QLatin1Char(simple[1]);
                m_chopLimit = m_current->size();
                return true;
            }
        }
        if (c == 'x') {
            if (m_at >= m_text.size())
                return false;
            // A `\x` not followed by a hex digit falls through to the end and adds nothing, so
            // `\xg` reads as "g".
            if (hexValue(m_text[m_at]) >= 0) {
                readNumber(16, hexValue);
                return true;
            }
        } else if (octalValue(c) >= 0) {
            // Steps back onto the first digit, which was taken as the escape letter, so readNumber
            // reads it too: `\101` gives 'A'.
            --m_at;
            readNumber(8, octalValue);
            return true;
        } else if (c == '\n' || c == '\r') {
            // A line continued on the next: the break (either order of CR and LF) is dropped.
            if (m_at < m_text.size()) {
                const char next = m_text[m_at];
                if ((next == '\n' || next == '\r') && next != c)
                    ++m_at;
            }
        }
        // Any other escaped character is dropped with its backslash.
        m_chopLimit = m_current->size();
        return true;
    }

    void readNumber(int base, int (*digit)(char))
    {
        // Digits are taken for as long as they run: `\x41` gives 'A', but `\x41B` gives U+041B,
        // not 'A' then 'B'.
        char16_t value = 0;
        while (m_at < m_text.size() && digit(m_text[m_at]) >= 0)
            value = char16_t(value * base + digit(m_text[m_at++]));
        *m_current += QChar(value);
        m_chopLimit = m_current->size();
    }

    void chopTrailingBlanks()
    {
        qsizetype n = m_current->size();
        while (n > m_chopLimit && (m_current->at(n - 1) == u' ' || m_current->at(n - 1) == u'\t'))
            --n;
        m_current->truncate(n);
    }

    bool finish(bool chop)
    {
        if (chop)
            chopTrailingBlanks();
        // A list's last item has no comma after it, so it is appended here: `a,` gives ["a", ""].
        if (m_isList)
            m_items->append(*m_current);
        return m_isList;
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
    QString* m_current = nullptr;
    QStringList* m_items = nullptr;
    // Position in *m_current below which chopTrailingBlanks never cuts. Each escape and each
    // skipBlanks moves it to the end, so `a\t` keeps its escaped tab while `a  ` loses both
    // spaces.
    qsizetype m_chopLimit = 0;
    bool m_isList = false;
    bool m_inQuotes = false;
    bool m_quoted = false;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
};

// The numbers between the parentheses of "@Rect(1 2 3 4)", split at blanks.
QStringList arguments(const QString& text, qsizetype open)
{
    QStringList result;
    QString item;
    // Starts past the '(' at `open`, and each ')' or ' ' closes an item: "@Size(3 4)" gives ["3",
    // "4"], while a doubled blank adds an empty item and so changes the count.
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u')' || c == u' ') {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

QVariant streamedValue(const QString& text, qsizetype offset, QDataStream::Version version)
{
    // Each streamed byte was written as one Latin-1 character, so toLatin1 gives the exact bytes
    // back.
    QByteArray bytes = QStringView(text).sliced(offset).toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant result;
    stream >> result;
    return result;
}

QVariant typedValue(const QString& text)
{
    // Text not starting with '@' is always a plain string; a typed form only becomes a value when
    // it ends in ')' and matches one of the forms below.
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        // 11 and 8 are the lengths of "@ByteArray(" and "@String("; chopped(1) drops the closing
        // ')'.
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return QStringView(text).sliced(8).chopped(1).toString();
        if (text.startsWith(QLatin1String("@Variant(")))
            return streamedValue(text, 9, QDataStream::Qt_4_0);
        if (text.startsWith(QLatin1String("@DateTime(")))
            return streamedValue(text, 10, QDataStream::Qt_5_6);
        if (text.startsWith(QLatin1String("@Rect("))) {
            // 5 and 6 are the positions of the '(' in "@Rect(", "@Size(" and "@Point("; a wrong
            // count of numbers leaves the text as it is.
            const QStringList a = arguments(text, 5);
            if (a.size() == 4)
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = arguments(text, 5);
            if (a.size() == 2)
                return QSize(a[0].toInt(), a[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = arguments(text, 6);
            if (a.size() == 2)
                return QPoint(a[0].toInt(), a[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    // "@@" marks a string that itself starts with '@': "@@home" reads as "@home".
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    return text;
}

// A list stays a list of strings unless an item is typed ("@..." but not "@@...").
QVariant typedList(const QStringList& items)
{
    // Scans a copy, and each "@@" item loses one '@'. The first typed item discards the copy and
    // types every original item instead, so ["@@a", "@Point(1 2)"] gives the string "@a" and a
    // QPoint.
    QStringList strings = items;
    for (QString& item : strings) {
        if (!item.startsWith(u'@'))
            continue;
        if (item.size() < 2 || item.at(1) != u'@') {
            QVariantList values;
            values.reserve(items.size());
            for (const QString& each : items)
                values.append(typedValue(each));
            return values;
        }
        item.remove(0, 1);
    }
    return strings;
}

QString streamedText(const QVariant& value, const char* prefix, QDataStream::Version version)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The version matches the one streamedValue reads with: Qt_5_6 for "@DateTime(", Qt_4_0
        // for "@Variant(".
        stream.setVersion(version);
        stream << value;
    }
    return QLatin1String(prefix) + QLatin1String(bytes.constData(), bytes.size()) + u')';
}

// The text a value stands as before escaping.
QString valueText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + u')';
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        // Strings, numbers and bools all become plain text, so they read back as strings: 3 is
        // written "3" and true as "true".
        const QString text = value.toString();
        // Text holding a NUL is wrapped as "@String(...)"; otherwise a leading '@' is doubled so
        // "@home" is not taken for a typed form when read.
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + u')';
        return text.startsWith(u'@') ? u'@' + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    case QMetaType::QDateTime:
        return streamedText(value, "@DateTime(", QDataStream::Qt_5_6);
    // Every other type, lists included, is streamed whole into a "@Variant(...)" form.
    default:
        return streamedText(value, "@Variant(", QDataStream::Qt_4_0);
    }
}

void appendEscapedString(const QString& text, QByteArray& out)
{
    // Streamed bytes stand as Latin-1 characters and must come back byte for byte; other text is
    // UTF-8.
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                        || text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeHexDigitNext = false; // after "\x.." or "\0", a hex digit would read as part of it
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // These three characters have meanings outside quotes when the line is read back, so they
        // make the whole value quoted.
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // The flag stays set through a run of hex digits, so each one is escaped by itself: a NUL
        // followed by "12" is written `\0\x31\x32`, never `\012`, which the greedy reader would
        // take as one number.
        if (escapeHexDigitNext && c < 0x80 && hexValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeHexDigitNext = false;
        switch (c) {
        case u'\0': out += "\\0"; escapeHexDigitNext = true; break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // Control characters always, and in streamed text every unit from 0x7F up, become
            // `\x..` so they come back unchanged. Other characters go out as UTF-8, or, in
            // streamed text, as the byte itself.
            if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeHexDigitNext = true;
            } else if (utf8) {
                out += toUtf8(QStringView(&qc, 1));
            } else {
                out += char(c);
            }
        }
    }
    // Leading or trailing spaces would be skipped or chopped when read, so they also call for
    // quotes: " a" is written `" a"`.
    if (needsQuotes || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

} // namespace

// Finds the next logical line from `position`. Leading blanks and lines opening with ';' are
// skipped, the first '=' outside quotes sets line.equals, and an unquoted line break or ';' ends
// the line. For `key=v ; c`, begin is 0, equals is 3 and end is 6, at the ';'. Returns false when
// no content is left.
bool nextLine(QByteArrayView data, qsizetype& position, Line& line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    bool loneBackslash = false;
    line.equals = -1;
    qsizetype start = position;
    while (start < size && isBlank(data[start]))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i];
        if (!isSpecial(c)) {
            ++i;
            continue;
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            // The next character is taken as it is, a line break included (and its partner).
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            } else {
                loneBackslash = true;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' opening a comment line
            // The comment runs to the end of its line; the blanks after it, line breaks included,
            // are skipped too, and the line proper begins there.
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < size && isBlank(data[i]))
                ++i;
            start = i;
        } else if (!inQuotes) { // ';' ending the line: the rest is a comment
            --i;
            break;
        }
    }
    // position stays on the break or ';' rather than past it; the next call's blank skip swallows
    // a break, and a ';' there is read as a comment opener, so the rest of that line is skipped.
    position = i;
    line.begin = start;
    line.end = i;
    // Tells the caller that the data ended inside quotes or right after a backslash, so the line
    // may be cut short.
    line.open = i >= size && (inQuotes || loneBackslash);
    return i > start;
}

QString sectionGroup(QByteArrayView name)
{
    const QByteArrayView trimmed = name.trimmed();
    // "[General]" in any letter case names the top-level group, the empty string; "[%General]"
    // names a real group called General.
    if (trimmed.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (trimmed.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(trimmed.sliced(1));
    return unescapedKey(trimmed);
}

QByteArray sectionHeader(const QString& group)
{
    const QByteArray escaped = escapedKey(group);
    if (escaped.isEmpty())
        return QByteArrayLiteral("[General]");
    // A group that would read back as the top level gets a '%' prefix: "General" becomes
    // "[%General]", which sectionGroup turns back into "General".
    if (escaped.compare("general", Qt::CaseInsensitive) == 0)
        return "[%" + escaped + ']';
    return '[' + escaped + ']';
}

// "a/b c" becomes `a\b%20c`; U+00E9 becomes %E9, and a character above 0xFF, such as U+0416,
// becomes %U0416.
QByteArray escapedKey(QStringView key)
{
    QByteArray out;
    out.reserve(key.size() + key.size() / 2);
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if (isKeptInKeys(c)) {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hexDigit(c >> 4);
            out += hexDigit(c);
        } else {
            out += "%U";
            out += hexDigit(c >> 12);
            out += hexDigit(c >> 8);
            out += hexDigit(c >> 4);
            out += hexDigit(c);
        }
    }
    return out;
}

QString unescapedKey(QByteArrayView escaped)
{
    // The escaped key is decoded as UTF-8 first, so any non-ASCII bytes it holds stand for
    // themselves.
    const QString decoded = QString::fromUtf8(escaped);
    QString out;
    out.reserve(decoded.size());
    qsizetype i = 0;
    while (i < decoded.size()) {
        const QChar c = decoded.at(i);
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        // A '%' at the end, or one without enough hex digits after it, is kept literally: "%zz"
        // stays "%zz", while "%41" reads as "A".
        if (c != u'%' || i == decoded.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        const bool wide = decoded.at(i + 1) == u'U';
        const qsizetype first = i + 1 + (wide ? 1 : 0);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort value = first + digits <= decoded.size() ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(value);
        i = first + digits;
    }
    return out;
}

bool isCanonicalKey(QByteArrayView key)
{
    // True when escaping the unescaped key gives the same bytes back: only key characters and
    // backslashes, which stand for '/'.
    return std::all_of(key.begin(), key.end(), [](char c) { return c == '\\' || (kClasses[uchar(c)] & KeptInKeys); });
}

QByteArray encodedValue(const QVariant& value)
{
    QByteArray out;
    const int type = value.metaType().id();
    // A QVariantList of exactly one item takes the single-value way and is streamed whole as
    // "@Variant(...)". Every other list, and every QStringList, is written as comma-separated
    // items: ["a", "b"] gives `a, b`.
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        // An empty list has no item to write, so it stands as "@Invalid()", which decodes to an
        // invalid QVariant.
        if (items.isEmpty())
            return QByteArrayLiteral("@Invalid()");
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ", ";
            appendEscapedString(valueText(items.at(i)), out);
        }
        return out;
    }
    appendEscapedString(valueText(value), out);
    return out;
}

QVariant decodedValue(QByteArrayView text)
{
    // Most values are plain words and numbers: nothing to unescape, unquote, split or type.
    const bool plain = !text.isEmpty() && text.front() != '@' && text.front() != ' ' && text.front() != '\t'
        && text.back() != ' ' && text.back() != '\t'
        && std::none_of(text.begin(), text.end(), [](char c) { return c == '\\' || c == '"' || c == ','; });
    if (plain) {
        // As the full reading below (and Qt) decode it: a sequence cut short at the end is dropped.
        QStringDecoder utf8(QStringDecoder::Utf8);
        return QString(utf8(text));
    }
    QString single;
    QStringList items;
    // The full reading: a comma outside quotes makes a list that is typed item by item; otherwise
    // the single string is typed.
    if (ValueReader(text).read(single, items))
        return typedList(items);
    return typedValue(single);
}

} // namespace IniSyntax

#pragma once

// The text of an INI settings file as Qt's QSettings reads and writes it, so that a store written
// by either reads the same in the other: how the text splits into lines (a quoted value may span
// several), section headers, escaped keys ('\' between levels, "%XX" and "%UXXXX" for other
// characters) and encoded values (quoted and escaped strings, lists joined by commas, "@Invalid()",
// "@ByteArray(...)", "@String(...)", "@Variant(...)" and the like).
//
// Plain functions of their arguments; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace IniSyntax {

// One line of the file: [begin, end) of the data, without its line break; `equals` is the first
// '=' outside quotes (-1 when there is none). An open line runs to the end of the data inside
// quotes or ends in a backslash that escapes nothing: written as it stands and followed by more
// lines, it would take them in.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype equals = -1;
    bool open = false;
};

// The next line from `position` on, past blank lines and comments (";" at the start of a line; a
// ';' later in a line outside quotes ends the line and starts a comment); `position` moves past
// it. False at the end of the data.
bool nextLine(QByteArrayView data, qsizetype& position, Line& line);

// A section header's name, what lies between '[' and ']' (or the rest of the line when ']' is
// missing), as the group it opens: "" for "General", "general" for "%General", else the name
// unescaped like a key.
QString sectionGroup(QByteArrayView name);
// The header line that opens `group` ("" opens "[General]").
QByteArray sectionHeader(const QString& group);

// '/' becomes '\', letters, digits, '_', '-' and '.' stay, any other character becomes "%XX"
// (up to U+00FF) or "%UXXXX".
QByteArray escapedKey(QStringView key);
// The inverse, also for keys written by hand: the bytes are UTF-8, '\' is '/', and a '%' that does
// not start a well-formed escape stands for itself.
QString unescapedKey(QByteArrayView escaped);
// Whether escapedKey(unescapedKey(key)) is key itself: only the characters escapedKey keeps.
bool isCanonicalKey(QByteArrayView key);

// What follows '=' for a value.
QByteArray encodedValue(const QVariant& value);
// The value of what follows '=' (surrounding blanks of an unquoted value are dropped).
QVariant decodedValue(QByteArrayView text);

} // namespace IniSyntax

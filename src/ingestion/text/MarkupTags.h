#pragma once

// Passes over markup bytes that look only at what follows each "<": memchr finds them at the
// speed of memory, where a search for a whole tag name, or a test of every byte, costs several
// times as much over a chapter of megabytes. Any thread.

#include <QByteArrayView>

#include <cstring>

namespace MarkupTags {

// The position of the first "<" of markup at or after from; -1 when there is none.
inline qsizetype nextAngle(QByteArrayView markup, qsizetype from)
{
    if (from < 0 || from >= markup.size())
        return -1;
    const void* found = std::memchr(markup.data() + from, '<', size_t(markup.size() - from));
    return found ? static_cast<const char*>(found) - markup.data() : -1;
}

// Whether the "<" at `at` starts "<" + name followed by white space, "/" or ">" (or the end, when
// endless).
inline bool startsTag(QByteArrayView markup, qsizetype at, QByteArrayView name, bool endless = false)
{
    const qsizetype after = at + 1 + name.size();
    if (after > markup.size() || std::memcmp(markup.data() + at + 1, name.data(), size_t(name.size())) != 0)
        return false;
    if (after == markup.size())
        return endless;
    const char next = markup[after];
    return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/' || next == '>';
}

} // namespace MarkupTags

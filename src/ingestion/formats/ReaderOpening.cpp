/*
 * Runs a reader's open or metadata load so that a book running out of memory is refused with a
 * reason instead of an exception leaving the thread.
 */
#include "formats/ReaderOpening.h"

#include <QtDebug>

#include <new>

namespace ReaderOpening {

namespace {

// Takes the member to call so both entry points share one handling; only std::bad_alloc is caught,
// and *error stays untouched on success.
bool guarded(FormatReader& reader, const QString& path, QString* error, bool (FormatReader::*open)(const QString&))
{
    try {
        if ((reader.*open)(path))
            return true;
        *error = reader.errorString();
    } catch (const std::bad_alloc&) {
        qWarning() << "Out of memory while opening" << path << "- the book is refused";
        *error = outOfMemory(path);
    }
    return false;
}

} // namespace

QString outOfMemory(const QString& path)
{
    return QStringLiteral("Not enough memory to open this book: ") + path;
}

bool open(FormatReader& reader, const QString& path, QString* error)
{
    return guarded(reader, path, error, &FormatReader::open);
}

bool loadMetadata(FormatReader& reader, const QString& path, QString* error)
{
    return guarded(reader, path, error, &FormatReader::loadMetadata);
}

} // namespace ReaderOpening

#pragma once

// Where an open of a book ends on the thread that runs it: a book that runs the machine out of
// memory while it opens (std::bad_alloc from a reader, or from a helper thread it parses with) is
// refused like any book that cannot be opened, with a reason, and the process carries on. The
// memory the open had taken is given back as the exception leaves the reader; what the reader
// holds then is half built, and the caller throws the reader away.
//
// Stateless; any thread.

#include "formats/FormatReader.h"

#include <QString>

namespace ReaderOpening {

// The error of a book whose open ran out of memory.
QString outOfMemory(const QString& path);

// reader.open(path): true when it opened; otherwise false with *error the reason (the reader's
// errorString(), or outOfMemory(path)).
bool open(FormatReader& reader, const QString& path, QString* error);
// reader.loadMetadata(path), refused the same way.
bool loadMetadata(FormatReader& reader, const QString& path, QString* error);

} // namespace ReaderOpening

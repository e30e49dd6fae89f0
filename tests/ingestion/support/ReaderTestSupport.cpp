/*
 * Implements the reader test helpers. FakeByteSource serves entries from a shared FakeBook and
 * counts opens and reads under its mutex, so every source made by fakeSourceFactory, on any
 * thread, adds to the same counts. chunkText and chunkIds flatten parsed chunks for comparison.
 * The two memory-refusal helpers match the warning and the error text that come with a book
 * refused for its memory.
 */
#include "ReaderTestSupport.h"

#include <QRegularExpression>
#include <QTest>

#include <utility>

namespace ReaderTestSupport {

FakeByteSource::FakeByteSource(std::shared_ptr<FakeBook> book)
    : book(std::move(book))
{
}

// The path is ignored; each call counts one open and returns the book's openSucceeds.
bool FakeByteSource::open(const QString&)
{
    const QMutexLocker lock(&book->mutex);
    ++book->opens;
    return book->openSucceeds;
}

QStringList FakeByteSource::listEntries() const
{
    // The keys come in QHash order, not in the order they were inserted.
    return book->entries.keys();
}

QByteArray FakeByteSource::readEntry(const QString& name) const
{
    const QMutexLocker lock(&book->mutex);
    // Every read is counted, including names with no entry, for which an empty array is returned.
    ++book->reads[name];
    return book->entries.value(name);
}

QByteArray FakeByteSource::contentHash() const
{
    return book->hash;
}

SourceFactory fakeSourceFactory(const std::shared_ptr<FakeBook>& book)
{
    // Each call makes a new source, and all of them share the one book through the captured
    // shared_ptr.
    return [book]() -> std::unique_ptr<IByteSource> { return std::make_unique<FakeByteSource>(book); };
}

QString chunkText(const QList<ContentChunk>& chunks)
{
    QStringList paragraphs;
    for (const ContentChunk& chunk : chunks) {
        for (const BlockItem& block : chunk.blocks) {
            // Only paragraphs count, and of their runs only the text ones: paragraphs "a" and "b"
            // give "a\nb".
            if (block.kind != BlockItem::Paragraph)
                continue;
            QString text;
            for (const InlineRun& run : block.runs) {
                if (run.kind == InlineRun::Text)
                    text += run.text;
            }
            // A paragraph with no text still adds an empty line.
            paragraphs.append(text);
        }
    }
    return paragraphs.join(QLatin1Char('\n'));
}

QStringList chunkIds(const QList<ContentChunk>& chunks)
{
    QStringList ids;
    for (const ContentChunk& chunk : chunks) {
        // Only neighbouring repeats collapse: ids a, a, b, a give a, b, a.
        if (ids.isEmpty() || ids.last() != chunk.id)
            ids.append(chunk.id);
    }
    return ids;
}

void expectMemoryRefusal(const QString& path)
{
    // The pattern is anchored at both ends and the path is escaped, so the warning must end with
    // exactly that path.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Book content counted at \\d+ MB or more of memory, "
                                                                         "past the budget of \\d+ MB a book may have: ")
                                                          + QRegularExpression::escape(path) + QLatin1Char('$')));
}

bool isMemoryRefusal(const QString& error, const QString& path)
{
    static const QRegularExpression text(QStringLiteral(
        "^Book too large for the memory of this computer \\(\\d+ MB or more needed, \\d+ MB allowed\\): "));
    const QRegularExpressionMatch match = text.match(error);
    // The fixed prefix must match, and what follows it must be exactly the path.
    return match.hasMatch() && error.mid(match.capturedEnd()) == path;
}

} // namespace ReaderTestSupport

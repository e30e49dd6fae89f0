/*
 * Opens one book in the constructor, times the opening, and keeps the reader, the success flag and
 * the error text. The other methods only read that state. fields() builds the summary line: it
 * always writes file, ok, error, format, kind, title and author. A text book then adds chunks and
 * weight, and a paged book adds pages; open_ms comes last. dumpLines() and blockLines() return
 * nothing unless a reader exists and opened, and peakRssField() reads the process status file on
 * its own.
 */
#include "BookFigures.h"

#include "formats/ReaderOpening.h"
#include "images/ImageUrl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Values may hold spaces, "=" or newlines; encoding them keeps one field per space.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString field(const char* key, const QString& value)
{
    return QLatin1String(key) + QLatin1Char('=') + value;
}

QString paragraphText(const BlockItem& block)
{
    // Text runs are copied as they are, image runs become "[image URL]" and any other run becomes
    // one space, so "a", another run and "b" read "a b".
    QString line;
    for (const InlineRun& run : block.runs) {
        if (run.kind == InlineRun::Text)
            line += run.text;
        else if (run.kind == InlineRun::Image)
            line += QStringLiteral("[image ") + run.url + QLatin1Char(']');
        else
            line += QLatin1Char(' ');
    }
    return line;
}

} // namespace

BookFigures::BookFigures(const FormatRegistry& registry, const QString& path)
    : m_path(path)
    , m_spec(registry.specFor(path))
{
    QElapsedTimer timer;
    timer.start();
    m_reader = registry.createReader(path);
    if (!m_reader) {
        m_error = QStringLiteral("No format reader available for this file type");
    } else {
        m_ok = ReaderOpening::open(*m_reader, path, &m_error);
        // After an out-of-memory failure the reader is dropped, so reader() returns null and
        // fields() writes kind, title and author empty.
        if (!m_ok && m_error == ReaderOpening::outOfMemory(path))
            m_reader.reset(); // half built
    }
    // The time covers both creating the reader and opening it, in milliseconds with the fraction
    // kept.
    m_openMs = double(timer.nsecsElapsed()) / 1e6;
}

QStringList BookFigures::fields() const
{
    QStringList fields;
    // The file name is taken after cleanPath and then encoded, so "/books/./a b.epub" gives
    // "a%20b.epub".
    fields << field("file", encoded(QFileInfo(QDir::cleanPath(m_path)).fileName()))
           << field("ok", m_ok ? QStringLiteral("1") : QStringLiteral("0"))
           << field("error", encoded(m_error))
           << field("format", !m_spec ? QString() : m_spec->isDirectory ? QStringLiteral("dir") : m_spec->extension);
    // Without a reader the kind, title and author keys are still written, with empty values, so
    // every line carries them.
    if (!m_reader) {
        fields << field("kind", QString()) << field("title", QString()) << field("author", QString());
    } else if (m_reader->contentKind() == ContentKind::Text) {
        const QList<ContentChunk> chunks = m_reader->chunks();
        qint64 weight = 0;
        for (const ContentChunk& chunk : chunks)
            weight += chunk.weight;
        fields << field("kind", QStringLiteral("text")) << field("title", encoded(m_reader->title()))
               << field("author", encoded(m_reader->author())) << field("chunks", QString::number(chunks.size()))
               << field("weight", QString::number(weight));
    } else {
        fields << field("kind", QStringLiteral("pages")) << field("title", encoded(m_reader->title()))
               << field("author", encoded(m_reader->author()))
               << field("pages", QString::number(m_reader->pages().size()));
    }
    fields << field("open_ms", QString::number(m_openMs, 'f', 1));
    return fields;
}

QStringList BookFigures::dumpLines() const
{
    QStringList lines;
    if (!m_reader || !m_ok)
        return lines;
    if (m_reader->contentKind() == ContentKind::Text) {
        for (const ContentChunk& chunk : m_reader->chunks()) {
            for (const BlockItem& block : chunk.blocks) {
                if (block.kind == BlockItem::Paragraph)
                    lines << paragraphText(block);
            }
        }
        return lines;
    }
    const QString prefix = QStringLiteral("image://") + (m_spec ? m_spec->scheme : QString()) + QLatin1Char('/');
    for (const ComicPage& page : m_reader->pages()) {
        const QString entry = page.entry.startsWith(prefix)
            ? ImageUrl::parseProviderId(page.entry.mid(prefix.size())).path
            : page.entry;
        // One line per page: the entry, then its width "x" its height.
        lines << QStringLiteral("%1 %2x%3").arg(entry).arg(page.size.width()).arg(page.size.height());
    }
    return lines;
}

QStringList BookFigures::blockLines() const
{
    QStringList lines;
    if (!m_reader || !m_ok || m_reader->contentKind() != ContentKind::Text)
        return lines;
    for (const ContentChunk& chunk : m_reader->chunks()) {
        for (const BlockItem& block : chunk.blocks) {
            if (block.kind == BlockItem::Rule) {
                lines << QStringLiteral("#");
                continue;
            }
            if (block.kind != BlockItem::Paragraph)
                continue;
            const QString text = paragraphText(block);
            // A paragraph made of a lone no-break space is shown as a gap.
            if (text == QStringLiteral("\u00A0")) {
                lines << QStringLiteral("~");
            } else if (block.preformatted) {
                // Text laid out by hand keeps its own lines: "a\nb" gives "L a" then "| b".
                const QStringList shown = text.split(QLatin1Char('\n'));
                for (qsizetype i = 0; i < shown.size(); ++i)
                    lines << (i == 0 ? QStringLiteral("L ") : QStringLiteral("| ")) + shown.at(i);
            } else {
                // A paragraph with any positive first-line indent is marked "> " rather than "P ".
                lines << (block.indent > 0 ? QStringLiteral("> ") : QStringLiteral("P ")) + text;
            }
        }
    }
    return lines;
}

QString BookFigures::peakRssField()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The loop stops at the first empty read, which is end of file; lines still carry their
        // newline.
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("VmHWM:")) {
                // "VmHWM:   12345 kB" gives "12345" after the key, so 12345 / 1024 is printed as
                // "12.1".
                const qint64 kilobytes = line.mid(6).trimmed().split(' ').value(0).toLongLong();
                return field("peak_rss_mb", QString::number(double(kilobytes) / 1024.0, 'f', 1));
            }
        }
    }
    // If the file can't be opened or has no VmHWM line, the key is written with an empty value.
    return field("peak_rss_mb", QString());
}

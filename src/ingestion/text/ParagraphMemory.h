#pragma once

// The memory of a text whose paragraphs are joined where their lines stand, in place: joining keeps
// each line's visible characters and puts at most one space where a line end stood, so a paragraph
// never takes more units than the part of the text it was joined from, and it is written over
// that part, from where it starts. Paragraphs joined on several threads are written apart. Each is
// handed out as a QString that shares the memory, which goes when the last of them does.
//
// Why: a paragraph in memory of its own costs an allocation, and a book's fresh memory costs the
// kernel's zeroing of each page at its first touch, more than the joining itself. The text's own
// memory has been touched already.
//
// Made, filled and destroyed on one thread; unitsFor() and string() may be called on any thread,
// each call's units apart from every other's, once the text is no longer read there.

#include <QString>
#include <QStringView>

class ParagraphMemory {
public:
    // Room for a text of up to units UTF-16 units, written through units() before it is split: in
    // huge pages where the system offers them and the text fills one by half.
    explicit ParagraphMemory(qsizetype units);
    // The memory of the string (copied first if another string shares it).
    explicit ParagraphMemory(QString text);
    ParagraphMemory(ParagraphMemory&&) = default;
    ParagraphMemory& operator=(ParagraphMemory&&) = default;

    char16_t* units() const { return m_units; }
    // The first size units written.
    QStringView text(qsizetype size) const { return QStringView(m_units, size); }
    // Takes the page faults of the first bytes now, as LargeBuffer::populate does, from any thread
    // while another writes. Does nothing where the memory is not whole pages of its own.
    void populate(qsizetype bytes) const;

    // Where a paragraph joined from the text starting at part (a view into the text) is written:
    // where part stands. It takes at most the units from there to the end of the text.
    char16_t* unitsFor(QStringView part) const;
    // The paragraph written at begin, size units long, sharing the memory.
    QString string(const char16_t* begin, qsizetype size) const;

private:
    QString m_whole;
    char16_t* m_units = nullptr; // the text's first unit
    qsizetype m_room = 0;        // units the text may take
    bool m_pages = false;        // m_units starts whole pages of the string's own
};

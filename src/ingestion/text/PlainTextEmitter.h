#pragma once

// Hands the blocks a plain text's paragraphs were found in (PlainTextParagraphs) on to the caller,
// in the order of the text: the last stage of finding them.
//
// A Recording keeps what the finder of one section of the text found, on that section's thread;
// the Recordings are replayed in order into one Emitter on the calling thread. The Emitter puts
// a gap or a break only between two blocks of text, sets lines laid out by hand apart by a gap
// (they have no indent to do it), and cuts a paragraph longer than 16 budgets at sentence ends
// (else spaces) into pieces of about one budget, and a block of lines into pieces of about one
// budget of whole lines, so that no chunk grows to thousands of lines.

#include "text/PlainTextParagraphs.h"

#include <QList>
#include <QString>

namespace PlainText {

class Emitter {
public:
    using Sink = std::function<void(const PlainTextParagraphs::Block&)>;
    Emitter(int budget, const Sink& sink) : m_budget(budget), m_sink(sink) {}

    void separate(int kind);
    // Takes a string rather than a view so that a paragraph short enough to stay whole is handed
    // on without a copy.
    void paragraph(const QString& whole);
    void lines(const QList<QString>& texts);

private:
    void hand(int kind, const QString& text, bool continues);

    int m_budget;
    const Sink& m_sink;
    int m_pending = -1;
    bool m_emitted = false;
    int m_lastKind = -1;
};

class Recording {
public:
    explicit Recording(const PlainTextParagraphs::Recorded* recorded = nullptr) : m_recorded(recorded) {}

    void separate(int kind);
    void paragraph(QString whole);
    void lines(QList<QString> texts);
    // The caller said no more: the finding stops and nothing is handed on.
    bool stopped() const { return m_refused; }

    void replay(Emitter& out) const;

private:
    void tell();

    struct Call {
        enum Kind { Separate, Paragraph, Lines };
        Kind kind;
        int separator;
        QString text;
        QList<QString> texts;
    };
    QList<Call> m_calls;
    const PlainTextParagraphs::Recorded* m_recorded;
    bool m_refused = false;
    bool m_told = false;      // a block of text was recorded
    bool m_separated = false; // a gap or a break was recorded since
};

} // namespace PlainText

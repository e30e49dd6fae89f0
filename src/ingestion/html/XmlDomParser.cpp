#include "html/XmlDomParser.h"

#include "html/HtmlBlockParser.h"
#include "html/MathFolding.h"
#include "html/MathTree.h"
#include "text/AttributeLimit.h"
#include "text/CancelToken.h"
#include "text/TextEncoding.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <array>

namespace {

// Names, short texts and indentation repeat all through a chapter: each is held once, shared by
// every node that has it, so that a node costs no text of its own.
class SharedStrings {
public:
    QString of(QStringView text)
    {
        if (const qsizetype spaces = indentSpaces(text); spaces >= 0)
            return indent(spaces, text);
        if (text.isEmpty() || text.size() > kShortText)
            return worthSharing(text) ? lookUp(text) : text.toString();
        // Most names and short texts are those met a moment before (mi, mo, mrow and their
        // one-letter texts, all through a formula): the last few are compared before any is hashed.
        QString& recent = m_recent[recentSlot(text)];
        if (QStringView(recent) != text)
            recent = lookUp(text);
        return recent;
    }

private:
    static constexpr qsizetype kShortText = 32;
    static constexpr qsizetype kLongestIndent = 512;
    static constexpr size_t kRecentSlots = 64;

    static size_t recentSlot(QStringView text)
    {
        const size_t first = text.front().unicode();
        const size_t last = text.back().unicode();
        return (first ^ (last << 3) ^ (size_t(text.size()) << 1)) % kRecentSlots;
    }

    QString lookUp(QStringView text)
    {
        const auto found = m_strings.constFind(text);
        if (found != m_strings.constEnd())
            return *found;
        const QString kept = text.toString();
        m_strings.insert(QStringView(kept), kept); // the key views the text the value holds
        return kept;
    }

    static bool worthSharing(QStringView text)
    {
        if (text.size() <= kShortText)
            return true;
        if (text.size() > kLongestIndent)
            return false;
        return std::all_of(text.begin(), text.end(),
                           [](QChar c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; });
    }

    // The spaces after the line end that starts text, when that is all it holds (the indentation of
    // most markup, looked up without hashing); else -1.
    static qsizetype indentSpaces(QStringView text)
    {
        if (text.isEmpty() || text.size() > kLongestIndent || text.front() != u'\n')
            return -1;
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i] != u' ')
                return -1;
        }
        return text.size() - 1;
    }

    QString indent(qsizetype spaces, QStringView text)
    {
        if (m_indents.size() <= spaces)
            m_indents.resize(spaces + 1);
        QString& kept = m_indents[spaces];
        if (kept.isNull())
            kept = text.toString();
        return kept;
    }

    QHash<QStringView, QString> m_strings;
    QList<QString> m_indents; // by their spaces
    std::array<QString, kRecentSlots> m_recent; // by recentSlot
};

// What an open element means to folding its formulas (see MathFolding).
enum class Kind : quint8 {
    Plain,
    Math,
    Keeper, // its content is read as text (rp, style) or copied whole (svg): formulas stay
};

QStringView localPart(QStringView qualifiedName)
{
    return qualifiedName.sliced(qualifiedName.lastIndexOf(u':') + 1);
}

// Whether local in lower case, the reader's notion of a name, is lower.
bool isNamed(QStringView local, QLatin1String lower)
{
    if (std::any_of(local.begin(), local.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        return local.toString().toLower() == lower; // a letter beyond ASCII may lower into it
    return local.compare(lower, Qt::CaseInsensitive) == 0;
}

Kind kindOf(QStringView qualifiedName)
{
    const QStringView local = localPart(qualifiedName);
    if (isNamed(local, QLatin1String("math")))
        return Kind::Math;
    return isNamed(local, QLatin1String("rp")) || isNamed(local, QLatin1String("svg")) || isNamed(local, QLatin1String("style"))
        ? Kind::Keeper
        : Kind::Plain;
}

// One attribute of a start tag, as the parser reports it.
struct Attribute {
    QStringView name;
    QStringView value;
};

// Builds the tree from the parser's events. The open elements have no parent yet: an element joins
// its parent when it ends, complete, so every append happens at the top of a detached tree. The
// content of a formula that may be folded is read into a MathTree instead, and reaches the DOM
// only when the formula is not folded after all.
class TreeBuilder {
public:
    TreeBuilder(QDomDocument& document, XmlDomParser::Formulas formulas)
        : m_document(document), m_folding(formulas == XmlDomParser::Formulas::Folded)
    {
    }

    // The document element once the parser is through, or null.
    QDomElement root() const { return m_root; }

    void startElement(QStringView name, const QList<Attribute>& attributes)
    {
        if (depth() >= XmlDomParser::kMaxDepth) {
            ++m_skipped;
            appendText(QStringLiteral(" "));
            return;
        }
        if (m_inFormula) {
            m_formula.openElement(m_strings.of(name));
            addAttributes(attributes);
            noteSheet(name);
            return;
        }
        QDomElement element = m_document.createElement(m_strings.of(name));
        for (const Attribute& attribute : attributes)
            element.setAttribute(m_strings.of(attribute.name), m_strings.of(attribute.value));
        if (m_open.isEmpty() && isNamed(localPart(name), QLatin1String("fictionbook")))
            m_folding = false; // its vocabulary has no formulas
        const Kind kind = m_folding ? kindOf(name) : Kind::Plain;
        m_mathOpen += kind == Kind::Math ? 1 : 0;
        m_keepersOpen += kind == Kind::Keeper ? 1 : 0;
        noteSheet(name);
        m_open.append(element);
        m_kinds.append(kind);
        if (kind == Kind::Math && m_mathOpen == 1 && foldable())
            startFormula(element.tagName(), attributes);
    }

    void endElement()
    {
        if (m_skipped > 0) {
            --m_skipped;
            appendText(QStringLiteral(" "));
            return;
        }
        if (m_inFormula && m_formula.openDepth() > 1) {
            m_formula.closeElement();
            return;
        }
        if (m_open.isEmpty())
            return;
        QDomElement element = m_open.takeLast();
        const Kind kind = m_kinds.takeLast();
        if (kind == Kind::Math && --m_mathOpen == 0)
            endFormula(element);
        m_keepersOpen -= kind == Kind::Keeper ? 1 : 0;
        if (m_open.isEmpty())
            m_root = element;
        else
            m_open.last().appendChild(element);
    }

    void characters(QStringView text, bool cdata)
    {
        // Outside the document element there is only white space, which has no place in a DOM.
        if (m_open.isEmpty())
            return;
        if (m_inFormula)
            m_formula.addText(cdata ? text.toString() : m_strings.of(text), cdata);
        else if (cdata)
            m_open.last().appendChild(m_document.createCDATASection(text.toString()));
        else
            m_open.last().appendChild(m_document.createTextNode(m_strings.of(text)));
    }

private:
    // Of the open elements, those of an open formula's content included.
    qsizetype depth() const { return m_open.size() + (m_inFormula ? m_formula.openDepth() - 1 : 0); }

    void appendText(const QString& text)
    {
        if (m_inFormula)
            m_formula.addText(text, false);
        else
            m_open.last().appendChild(m_document.createTextNode(text));
    }

    // The links and styles of a chapter are looked up in its tree.
    void noteSheet(QStringView name)
    {
        if (m_mathOpen > 0 && (name == QLatin1String("link") || name == QLatin1String("style")))
            m_mathNamesSheets = true;
    }

    // Where the reader takes a formula whole (not as text too deep to style).
    bool foldable() const { return m_keepersOpen == 0 && m_open.size() <= HtmlBlockParser::kMaxStyledDepth; }

    void addAttributes(const QList<Attribute>& attributes)
    {
        for (const Attribute& attribute : attributes)
            m_formula.addAttribute(m_strings.of(attribute.name), m_strings.of(attribute.value));
    }

    void startFormula(const QString& name, const QList<Attribute>& attributes)
    {
        m_formula.clear();
        m_formula.openElement(name);
        addAttributes(attributes);
        m_inFormula = true;
    }

    void endFormula(QDomElement& math)
    {
        if (m_inFormula && !m_mathNamesSheets)
            MathFolding::fold(m_document, math, m_formula);
        else if (m_inFormula)
            m_formula.appendContentTo(m_document, math);
        m_inFormula = false;
        m_mathNamesSheets = false;
    }

    QDomDocument& m_document;
    SharedStrings m_strings;
    QList<QDomElement> m_open;
    QList<Kind> m_kinds; // of the open elements
    QDomElement m_root;
    int m_skipped = 0; // open elements below kMaxDepth that are left out
    bool m_folding;
    int m_mathOpen = 0;
    int m_keepersOpen = 0;
    bool m_mathNamesSheets = false; // a link or style element stands in the open formula
    bool m_inFormula = false; // the content of the open formula goes to m_formula
    MathTree m_formula;
};

// Reads XML in UTF-8 with expat, without namespace processing, into a TreeBuilder: a run of text
// between two pieces of markup (references and line ends included) is one text node, a CDATA
// section one of its own, as Qt's reader has them. Expat reports names, values and text in
// UTF-8, each piece of them whole; they are turned into UTF-16 in a buffer kept for the next.
class ExpatReader {
public:
    explicit ExpatReader(TreeBuilder& builder)
        : m_builder(builder), m_parser(XML_ParserCreate("UTF-8"))
    {
        XML_SetUserData(m_parser, this);
        XML_SetXmlDeclHandler(m_parser, &ExpatReader::onDeclaration);
        XML_SetElementHandler(m_parser, &ExpatReader::onStart, &ExpatReader::onEnd);
        XML_SetCharacterDataHandler(m_parser, &ExpatReader::onText);
        XML_SetCdataSectionHandler(m_parser, &ExpatReader::onCdataStart, &ExpatReader::onCdataEnd);
        XML_SetCommentHandler(m_parser, &ExpatReader::onComment);
        XML_SetProcessingInstructionHandler(m_parser, &ExpatReader::onInstruction);
        XML_SetSkippedEntityHandler(m_parser, &ExpatReader::onSkippedEntity);
    }
    ~ExpatReader() { XML_ParserFree(m_parser); }
    ExpatReader(const ExpatReader&) = delete;
    ExpatReader& operator=(const ExpatReader&) = delete;

    // False with the error set when the text is not well-formed XML (or the open was cancelled).
    bool read(QByteArrayView utf8)
    {
        // Expat takes lengths as int: a longer text goes in pieces.
        constexpr qsizetype kPiece = qsizetype(1) << 30;
        do {
            const QByteArrayView piece = utf8.first(std::min(utf8.size(), kPiece));
            utf8 = utf8.sliced(piece.size());
            if (XML_Parse(m_parser, piece.data(), int(piece.size()), utf8.isEmpty()) != XML_STATUS_OK)
                return fail();
        } while (!utf8.isEmpty());
        return true;
    }

    QString error() const { return m_error; }
    qint64 droppedAttributes() const { return m_droppedAttributes; }

private:
    static ExpatReader& of(void* data) { return *static_cast<ExpatReader*>(data); }

    // Expat's names, values and texts are whole UTF-8 sequences: each is decoded on its own, onto
    // the end of into. Most are ASCII, which is widened without a decoder.
    static void appendDecoded(const char* utf8, qsizetype size, QString& into)
    {
        const qsizetype at = into.size();
        into.resize(at + size);
        char16_t* out = reinterpret_cast<char16_t*>(into.data()) + at;
        qsizetype i = 0;
        while (i < size && uchar(utf8[i]) < 0x80)
            *out++ = char16_t(uchar(utf8[i++]));
        if (i < size) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            out = reinterpret_cast<char16_t*>(decoder.appendToBuffer(reinterpret_cast<QChar*>(out), QByteArrayView(utf8 + i, size - i)));
        }
        into.truncate(out - reinterpret_cast<const char16_t*>(into.constData()));
    }

    static QStringView decoded(const char* utf8, QString& into)
    {
        into.truncate(0);
        appendDecoded(utf8, qsizetype(qstrlen(utf8)), into);
        return into;
    }

    void flushText()
    {
        if (m_pendingText.isEmpty())
            return;
        m_builder.characters(m_pendingText, false);
        m_pendingText.truncate(0);
    }

    bool fail(const QString& message = QString())
    {
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("%1 (line %2, column %3)")
                          .arg(message.isEmpty() ? QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))) : message)
                          .arg(XML_GetCurrentLineNumber(m_parser))
                          .arg(XML_GetCurrentColumnNumber(m_parser) + 1);
        }
        return false;
    }

    void stop(const QString& message)
    {
        fail(message);
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char*, int)
    {
        if (version && qstrcmp(version, "1.0") != 0)
            of(data).stop(QStringLiteral("Unsupported XML version"));
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        ExpatReader& reader = of(data);
        if (CancelToken::requested()) {
            reader.stop(QStringLiteral("Cancelled"));
            return;
        }
        reader.flushText();
        qsizetype count = 0;
        while (attributes[2 * count])
            ++count;
        // Expat checks each attribute against the others in constant time; the DOM does not.
        if (count > AttributeLimit::kMaxAttributes) {
            reader.m_droppedAttributes += count - AttributeLimit::kMaxAttributes;
            count = AttributeLimit::kMaxAttributes;
        }
        if (reader.m_values.size() < 2 * count)
            reader.m_values.resize(2 * count);
        reader.m_attributes.clear();
        for (qsizetype i = 0; i < count; ++i) {
            const char* attributeName = attributes[2 * i];
            const char* value = attributes[2 * i + 1];
            reader.m_attributes.append({decoded(attributeName, reader.m_values[2 * i]), decoded(value, reader.m_values[2 * i + 1])});
        }
        reader.m_builder.startElement(decoded(name, reader.m_name), reader.m_attributes);
    }

    static void XMLCALL onEnd(void* data, const XML_Char*)
    {
        ExpatReader& reader = of(data);
        reader.flushText();
        reader.m_builder.endElement();
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int size)
    {
        appendDecoded(text, size, of(data).m_pendingText);
    }

    static void XMLCALL onCdataStart(void* data) { of(data).flushText(); }

    static void XMLCALL onCdataEnd(void* data)
    {
        ExpatReader& reader = of(data);
        reader.m_builder.characters(reader.m_pendingText, true);
        reader.m_pendingText.truncate(0);
    }

    static void XMLCALL onComment(void* data, const XML_Char*) { of(data).flushText(); }
    static void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*) { of(data).flushText(); }
    // An entity the document's external subset may declare, which is not read: left out.
    static void XMLCALL onSkippedEntity(void* data, const XML_Char*, int) { of(data).flushText(); }

    TreeBuilder& m_builder;
    XML_Parser m_parser;
    QString m_error;
    QString m_pendingText; // the text since the last markup
    QString m_name;        // buffers the decoding reuses
    QList<QString> m_values;
    QList<Attribute> m_attributes;
    qint64 m_droppedAttributes = 0;
};

bool parseBytes(QByteArrayView utf8, QDomDocument* document, QString* errorText, XmlDomParser::Formulas formulas)
{
    *document = QDomDocument();
    TreeBuilder builder(*document, formulas);
    QString error;
    {
        ExpatReader reader(builder);
        if (!reader.read(utf8))
            error = reader.error();
        if (reader.droppedAttributes() > 0)
            AttributeLimit::warnDropped(reader.droppedAttributes());
    }
    const QDomElement root = builder.root();
    if (!error.isEmpty() || root.isNull()) {
        if (errorText)
            *errorText = error.isEmpty() ? QStringLiteral("No document element") : error;
        *document = QDomDocument();
        return false;
    }
    document->appendChild(root);
    return true;
}

} // namespace

bool XmlDomParser::parse(const QString& xml, QDomDocument* document, QString* errorText, Formulas formulas)
{
    return parseBytes(xml.toUtf8(), document, errorText, formulas);
}

bool XmlDomParser::parseUtf8(const QByteArray& utf8, QDomDocument* document, QString* errorText, Formulas formulas)
{
    // Bytes that are not UTF-8 are read as QString::fromUtf8 reads them, each bad one a
    // replacement character.
    if (!isValidUtf8(utf8.constData(), utf8.size()))
        return parse(QString::fromUtf8(utf8), document, errorText, formulas);
    return parseBytes(utf8, document, errorText, formulas);
}

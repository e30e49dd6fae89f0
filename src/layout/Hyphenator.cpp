/*
 * Maps a language tag to a loaded libhyphen dictionary and turns its pattern hits into UTF-16
 * offsets of the word. forLanguage() resolves tags under a process-wide mutex into a per-tag cache
 * of raw pointers, and the owning pointers sit in a per-file map, so two tags that reach the same
 * file share one Hyphenator. points() memoizes per thread, keyed by hyphenator and word.
 * computePoints() strips surrounding punctuation, lowercases the word, and encodes it into the
 * dictionary's byte set while recording which character each byte came from. It then maps hyphen
 * flags back through that record.
 */
#include "Hyphenator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <hyphen.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Fewer letters than this on either side of a hyphen do not make a line end worth a hyphen.
constexpr int kMinimumSide = 2;
// A word of fewer letters is not hyphenated at all; a string of more is no word of a language
// (a gene sequence, a line of code) and is cut to fit instead (OverlongWords).
constexpr qsizetype kShortestWord = 5;
constexpr qsizetype kLongestWord = 64;
// Words repeat through a book: each thread keeps the points of this many words it hyphenated, then
// starts again.
constexpr qsizetype kCacheLimit = 100000;

struct HyphenDictCloser {
    void operator()(HyphenDict* dictionary) const { hnj_hyphen_free(dictionary); }
};

} // namespace

struct Hyphenator::Dictionary {
    std::unique_ptr<HyphenDict, HyphenDictCloser> patterns;
    bool utf8 = false;
    // Filled only for dictionaries that are not UTF-8; ASCII is not in it, because encode() writes
    // characters below 0x80 as themselves.
    QHash<char16_t, char> bytes; // a one-byte character set: each character's byte

    // The word as the patterns read it; false when a character has no place in their set.
    bool encode(QStringView word, QByteArray& out, QList<qsizetype>& charOfByte) const
    {
        out.clear();
        charOfByte.clear();
        if (utf8) {
            out = word.toUtf8();
            for (qsizetype i = 0; i < word.size(); ++i) {
                const char16_t c = word[i].unicode();
                const bool pair = word[i].isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate();
                // The UTF-8 length of each character, so each byte can be charged to it: for "éa"
                // out holds 3 bytes and charOfByte is {0, 0, 1}.
                const int bytes = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
                // For a surrogate pair all four bytes are charged to the low surrogate, so a
                // hyphen after them falls after the whole pair.
                i += pair ? 1 : 0;
                for (int b = 0; b < bytes; ++b)
                    charOfByte.append(i);
            }
            // The two byte counts must agree, or charOfByte could not map hyphen flags back to
            // characters; if they differ, the word is rejected.
            return charOfByte.size() == out.size();
        }
        // One byte per character here, so charOfByte is simply 0, 1, 2 and so on.
        for (qsizetype i = 0; i < word.size(); ++i) {
            const char16_t c = word[i].unicode();
            if (c < 0x80) {
                out += char(c);
            } else {
                const auto found = bytes.constFind(c);
                if (found == bytes.constEnd())
                    return false;
                out += found.value();
            }
            charOfByte.append(i);
        }
        return true;
    }
};

namespace {

QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

struct Registry {
    QString folder = QStringLiteral("/usr/share/hyphen");
    QHash<QString, std::shared_ptr<Hyphenator>> byFile; // a loaded file, or null for one that failed
    // Raw pointers into byFile's entries; a null result is cached too, so a language with no
    // dictionary is not searched again.
    QHash<QString, const Hyphenator*> byTag;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// "en-gb" -> {"en_GB", "en"}; "sr-Latn-RS" -> {"sr_RS", "sr"}.
QStringList fileStems(const QString& tag)
{
    const QStringList parts = tag.trimmed().split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString language = parts.first().toLower();
    QStringList stems;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // The first two-letter subtag after the language is taken as the region; a four-letter
        // script such as "Latn" is passed over.
        if (parts[i].size() == 2) {
            stems << language + u'_' + parts[i].toUpper();
            break;
        }
    }
    stems << language;
    return stems;
}

// Each byte of a one-byte character set with the character it stands for.
QHash<char16_t, char> byteTable(const char* charset)
{
    QHash<char16_t, char> table;
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &error);
    if (U_FAILURE(error))
        return table;
    // Only the upper half is mapped. If the converter could not be opened, the table stays empty
    // and every word with a non-ASCII letter is rejected.
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = char(b);
        UChar out[2];
        error = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter, out, 2, &byte, 1, &error);
        // A byte the converter cannot map comes back as a substitute character; it must not stand
        // in the table for a real one.
        if (U_SUCCESS(error) && length == 1 && out[0] != 0xFFFD && out[0] != 0x1A)
            table.insert(out[0], byte);
    }
    ucnv_close(converter);
    return table;
}

} // namespace

Hyphenator::Hyphenator(std::unique_ptr<Dictionary> dictionary) : m_dictionary(std::move(dictionary)) {}

Hyphenator::~Hyphenator() = default;

void Hyphenator::setDictionaryFolder(const QString& folder)
{
    QMutexLocker lock(&registryMutex());
    registry().folder = folder;
    // Only the tag cache is dropped: byFile keeps every loaded Hyphenator, so pointers already
    // handed out stay valid, and each tag is looked up again in the new folder.
    registry().byTag.clear();
}

const Hyphenator* Hyphenator::forLanguage(const QString& tag)
{
    QMutexLocker lock(&registryMutex());
    Registry& known = registry();
    const auto cached = known.byTag.constFind(tag);
    if (cached != known.byTag.constEnd())
        return cached.value();
    // Candidates in order of preference. "en-GB" tries hyph_en_GB.dic, then hyph_en.dic, then
    // every hyph_en_*.dic in name order.
    QStringList files;
    const QDir folder(known.folder);
    const QStringList stems = fileStems(tag);
    for (const QString& stem : stems)
        files << folder.filePath(QStringLiteral("hyph_%1.dic").arg(stem));
    if (!stems.isEmpty()) {
        for (const QString& name : folder.entryList({QStringLiteral("hyph_%1_*.dic").arg(stems.last())}, QDir::Files, QDir::Name))
            files << folder.filePath(name);
    }
    const Hyphenator* found = nullptr;
    for (const QString& file : std::as_const(files)) {
        if (!QFile::exists(file))
            continue;
        // Keyed by canonical path, so a file reached through a symlink or by two tags is loaded
        // only once.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!known.byFile.contains(canonical)) {
            auto dictionary = std::make_unique<Dictionary>();
            dictionary->patterns.reset(hnj_hyphen_load(QFile::encodeName(canonical).constData()));
            if (dictionary->patterns) {
                dictionary->utf8 = dictionary->patterns->utf8 != 0;
                if (!dictionary->utf8)
                    dictionary->bytes = byteTable(dictionary->patterns->cset);
                known.byFile.insert(canonical, std::shared_ptr<Hyphenator>(new Hyphenator(std::move(dictionary))));
            } else {
                // A file that fails to load is remembered as null and not tried again; the loop
                // moves on to the next candidate.
                known.byFile.insert(canonical, nullptr);
            }
        }
        found = known.byFile.value(canonical).get();
        if (found)
            break;
    }
    known.byTag.insert(tag, found);
    return found;
}

QList<qsizetype> Hyphenator::points(QStringView word) const
{
    // Per thread, so no lock is taken. The key includes the hyphenator, because two languages may
    // cut the same spelling differently.
    thread_local QHash<std::pair<const Hyphenator*, QString>, QList<qsizetype>> known;
    const std::pair<const Hyphenator*, QString> key{this, word.toString()};
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return found.value();
    if (known.size() >= kCacheLimit)
        known.clear();
    return known.insert(key, computePoints(word)).value();
}

QList<qsizetype> Hyphenator::computePoints(QStringView word) const
{
    qsizetype from = 0;
    qsizetype to = word.size();
    // Leading punctuation ends at the first letter; trailing punctuation ends at a letter or a
    // mark, so a final combining accent stays. "“Notwithstanding,”" gives from 1 and to 16.
    while (from < to && !word[from].isLetter())
        ++from;
    while (to > from && !word[to - 1].isLetter() && !word[to - 1].isMark())
        --to;
    const QStringView letters = word.mid(from, to - from);
    if (letters.size() < kShortestWord || letters.size() > kLongestWord)
        return {};
    for (const QChar c : letters) {
        if (!c.isLetter() && !c.isMark())
            return {};
    }
    const QString lower = letters.toString().toLower();
    QByteArray bytes;
    QList<qsizetype> charOfByte;
    // If lowercasing changed the length, offsets in lower would no longer match offsets in word,
    // so the word is left unhyphenated.
    if (lower.size() != letters.size() || !m_dictionary->encode(lower, bytes, charOfByte))
        return {};
    HyphenDict* patterns = m_dictionary->patterns.get();
    // libhyphen wants a flag buffer at least five bytes longer than the word's byte length.
    QByteArray hyphens(bytes.size() + 5, '\0');
    char** replacements = nullptr;
    int* positions = nullptr;
    int* cuts = nullptr;
    // The larger of our minimum and the dictionary's own, passed again as the minimums for the
    // parts of a compound.
    const int left = std::max<int>(kMinimumSide, patterns->lhmin);
    const int right = std::max<int>(kMinimumSide, patterns->rhmin);
    hnj_hyphen_hyphenate3(patterns, bytes.constData(), int(bytes.size()), hyphens.data(), nullptr, &replacements,
                          &positions, &cuts, left, right, left, right);
    QList<qsizetype> points;
    // The loop stops one byte short, because a hyphen after the last byte would sit at the word's
    // end.
    for (qsizetype b = 0; b + 1 < bytes.size(); ++b) {
        // A byte with a replacement marks a hyphenation that changes the letters, and it is
        // skipped.
        const bool plain = !replacements || !replacements[b];
        // A hyphen after the last byte of a character, between two characters.
        if ((hyphens[b] & 1) && plain && charOfByte[b] != charOfByte[b + 1])
            points.append(from + charOfByte[b] + 1);
    }
    // The three arrays come from libhyphen together and are released with std::free, one entry at
    // a time for replacements.
    if (replacements) {
        for (qsizetype b = 0; b < bytes.size(); ++b)
            std::free(replacements[b]);
        std::free(replacements);
        std::free(positions);
        std::free(cuts);
    }
    return points;
}

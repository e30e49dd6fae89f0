#pragma once

// Where a word may take a hyphen at a line's end, for its language: libhyphen with the TeX
// patterns of Debian's hyphen-* packages (one file per language, hyph_LL_CC.dic, in
// /usr/share/hyphen). Only words of letters are hyphenated, at least two letters from either
// end (more where the language's patterns ask for more); a hyphenation that changes the letters
// (the old German "ck" to "k-k") is left out.
//
// A dictionary is loaded the first time its language is asked for and kept for the process; each
// thread keeps the points of the words it hyphenated (words repeat through a book).
// Any thread; points() may run on many threads at once.

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

class Hyphenator {
public:
    ~Hyphenator();

    // The hyphenator of a BCP 47 language tag: the dictionary of its language and region
    // ("en-GB": hyph_en_GB.dic), else of the language alone (hyph_en.dic), else the first of the
    // language's regions; null when no dictionary of the language is installed.
    static const Hyphenator* forLanguage(const QString& tag);
    // Where dictionaries are looked for from now on (tests bring their own); clears the loaded ones
    // not in use. The default is Debian's folder.
    static void setDictionaryFolder(const QString& folder);

    // The offsets inside word (0 < offset < size) where a hyphen may go, increasing. word may
    // hold punctuation before and after its letters ("“Notwithstanding,”"); empty for a word with
    // anything but letters between them.
    QList<qsizetype> points(QStringView word) const;

private:
    struct Dictionary;
    QList<qsizetype> computePoints(QStringView word) const;
    explicit Hyphenator(std::unique_ptr<Dictionary> dictionary);

    std::unique_ptr<Dictionary> m_dictionary;
};

#pragma once

// Measures text with Qt's fonts (QFontMetricsF), through a per-thread cache of word widths: words
// repeat heavily in any book, and shaping a word costs far more than a hash lookup.
//
// Any thread may call it, concurrently, while a QGuiApplication exists (the font database needs
// it). Each thread measures with fonts it built itself and keeps its own cache, so no lock is
// taken and no QFont is shared between threads (see FontRequest). The cache holds at most
// kCacheLimit words (widths, and the extents of words with marks) per thread and is then emptied.
//
// Chinese, Japanese and Korean text is the exception: its fonts are collections of tens of
// megabytes, which every thread would load (and map) again, and Qt measures with them under its
// font database's lock, one thread at a time whatever the number of threads. Blocks holding such
// text are prepared on one thread of the measurer's own (FontThread), for all threads; a word
// measured outside them is handed over alone, and what the thread measured is kept for all threads
// to read (kCacheLimit entries at most, then emptied). The answers are those any thread would
// give. The measurer must be destroyed while the QGuiApplication exists, on another thread than
// that one.

#include "ITextMeasurer.h"

#include <memory>
#include <mutex>

class QtTextMeasurer final : public ITextMeasurer {
public:
    static constexpr int kCacheLimit = 200000;

    QtTextMeasurer();
    ~QtTextMeasurer() override;
    QtTextMeasurer(const QtTextMeasurer&) = delete;
    QtTextMeasurer& operator=(const QtTextMeasurer&) = delete;

    FontMetrics metrics(const FontRequest& font) const override;
    double advance(const FontRequest& font, const QString& text) const override;
    // Text in scripts beyond Latin, Greek and Cyrillic needs the ascents and descents of the
    // fallback fonts its letters are drawn from (each letter laid out alone, once per font on the
    // thread), and, where its letters carry marks, the reach of their glyph outlines (each such
    // word traced once per font on the thread, on its own): both the same whatever was measured
    // before.
    FontMetrics textMetrics(const FontRequest& font, const QString& text) const override;
    // The preparation of blocks holding East Asian text runs on the font thread, handed over
    // whole: word by word, the hand-overs would cost more than the words.
    void measureBlocks(const QList<BlockItem>& blocks, const std::function<void()>& preparation) const override;

    // Outlines traced by every thread so far: what the rule above saves.
    static int outlinesTraced();

private:
    struct EastAsian;

    EastAsian& eastAsian() const;
    // The extent of the font one letter (one or two UTF-16 units) is drawn from.
    FontMetrics letterMetrics(const FontRequest& font, const QString& letter) const;

    mutable std::once_flag m_eastAsianStarted;
    mutable std::unique_ptr<EastAsian> m_eastAsian;
};

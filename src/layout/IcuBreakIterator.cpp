/*
 * Keeps one ICU character iterator and one line iterator per thread, opened on first use and
 * closed when the thread ends, and walks a text's inner boundaries with the chosen one.
 */
#include "IcuBreakIterator.h"

#include <unicode/ubrk.h>

#include <memory>

namespace IcuBreakIterator {

namespace {

struct Closer {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using Iterator = std::unique_ptr<UBreakIterator, Closer>;

Iterator open(UBreakIteratorType type)
{
    UErrorCode error = U_ZERO_ERROR;
    UBreakIterator* opened = ubrk_open(type, "", nullptr, 0, &error);
    // A failed open yields null, which forEachBoundary treats as a text with no boundaries.
    return Iterator(U_SUCCESS(error) ? opened : nullptr);
}

UBreakIterator* iterator(Kind kind)
{
    thread_local Iterator characters = open(UBRK_CHARACTER);
    thread_local Iterator lines = open(UBRK_LINE);
    return kind == Characters ? characters.get() : lines.get();
}

} // namespace

void forEachBoundary(Kind kind, QStringView text, const std::function<void(qsizetype)>& found)
{
    UBreakIterator* it = iterator(kind);
    // A text of fewer than two units has no offset strictly inside it.
    if (!it || text.size() < 2)
        return;
    UErrorCode error = U_ZERO_ERROR;
    ubrk_setText(it, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &error);
    if (U_FAILURE(error))
        return;
    // Starting after 0 and stopping below size leaves out both ends of the text, which ICU reports
    // as boundaries.
    for (int32_t at = ubrk_following(it, 0); at != UBRK_DONE && at < text.size(); at = ubrk_next(it))
        found(at);
    // The iterator must not keep pointing at text that goes away with the caller.
    static const UChar nothing[1] = {0};
    ubrk_setText(it, nothing, 0, &error);
}

} // namespace IcuBreakIterator

#include "WorkingText.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

QString uninitializedText(qsizetype size)
{
    QString text(size, Qt::Uninitialized);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only where several large pages fit: a short copy comes from memory handed out before.
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const std::uintptr_t bytes = std::uintptr_t(size) * sizeof(QChar);
    if (bytes >= 4 * kLargePage) {
        const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
        const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
        const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
        // Advice only: where the system declines, the copy is made as before.
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return text;
}

// Tells ThreadSanitizer of a hand-off between threads made through locks it cannot see (Qt's
// event queue locks with futexes inside Qt, which is not built for it). Does nothing elsewhere.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define PQ_HANDOFF_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PQ_HANDOFF_ANNOTATED 1
#endif
#endif

#ifdef PQ_HANDOFF_ANNOTATED
#include <sanitizer/tsan_interface.h>
#endif

namespace ui::detail {

#ifdef PQ_HANDOFF_ANNOTATED
// The handing thread: everything it wrote before this is seen by the thread that calls TakenOver
// with the same token.
inline void HandedOver(void* token) {
    __tsan_release(token);
}
// The taking thread, before it reads anything of what was handed over.
inline void TakenOver(void* token) {
    __tsan_acquire(token);
}
#else
inline void HandedOver(void*) {}
inline void TakenOver(void*) {}
#endif

}  // namespace ui::detail

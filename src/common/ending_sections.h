// Sections of code that a signal's handler must not interrupt to end the process: while
// the thread that the handler runs on holds a lock, changes a table the handler reads or
// is inside a stdio call, the handler only notes the signal, and the end of the outermost
// section ends the process instead. A command-line run without worker threads ends on
// SIGTERM, SIGINT and SIGHUP this way, with no thread kept waiting for them; with no
// action set (the window, batch runs, tests) a section costs two atomic counts.
#pragma once

#include <atomic>

namespace wc {

namespace detail {
// Lock-free atomics: a handler may read and write them.
inline std::atomic<int> endingSectionDepth{0};
inline std::atomic<int> endingSignalNoted{0};
inline std::atomic<void (*)(int)> endingAction{nullptr};
}  // namespace detail

// What ends the process for a signal once no section is open (it does not return). Set
// once, before the signals are taken.
inline void setEndingAction(void (*action)(int)) { detail::endingAction.store(action); }

// For the handler: whether it may end the process now; if not, the signal is noted for the
// end of the open section.
inline bool endNowOrAtSectionEnd(int signal) {
    if (detail::endingSectionDepth.load() > 0) {
        detail::endingSignalNoted.store(signal);
        return false;
    }
    return true;
}

class EndingSection {
public:
    EndingSection() noexcept { detail::endingSectionDepth.fetch_add(1); }
    ~EndingSection() {
        if (detail::endingSectionDepth.fetch_sub(1) != 1) return;
        // A signal that came while the section was open: its end is now.
        if (const int signal = detail::endingSignalNoted.load()) {
            if (auto action = detail::endingAction.load()) action(signal);
        }
    }
    EndingSection(const EndingSection&) = delete;
    EndingSection& operator=(const EndingSection&) = delete;
};

}  // namespace wc

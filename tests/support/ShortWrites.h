#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testing_support
{
// While it lives, no file this process writes grows past a size, as on a disk
// that is nearly full: the write that would go past it takes only the bytes
// up to it, and the next one fails. Only the soft limit moves and the signal
// that would end the process is ignored, so no privileges are needed; both
// are put back as they were.
class ShortWrites
{
public:
    explicit ShortWrites (rlim_t largestFileBytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        auto limited = previous;
        limited.rlim_cur = largestFileBytes < previous.rlim_max ? largestFileBytes : previous.rlim_max;
        inPlace = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ShortWrites()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isInPlace() const { return inPlace; }

    ShortWrites (const ShortWrites&) = delete;
    ShortWrites& operator= (const ShortWrites&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool inPlace = false;
};
} // namespace testing_support

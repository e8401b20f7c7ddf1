#pragma once
// The few POSIX calls the core suites use to set up their cases (environment variables,
// temporary folders, resource limits, user ids), in one place. On Windows they map onto
// the C runtime; the ones Windows has no counterpart for (file size limits, user ids)
// fail, and the tests that need them are listed in tests/support/windows_skips.txt.

#if defined(_WIN32)

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <process.h>
#include <string>
#include <system_error>

using uid_t = int;

struct rlimit
{
    unsigned long long rlim_cur = 0;
    unsigned long long rlim_max = 0;
};
inline constexpr int RLIMIT_FSIZE = 1;
inline constexpr int SIGXFSZ = 25; // NOLINT(cert-dcl37-c, bugprone-reserved-identifier)

inline int getrlimit(int, rlimit*)
{
    errno = ENOSYS;
    return -1;
}
inline int setrlimit(int, const rlimit*)
{
    errno = ENOSYS;
    return -1;
}
inline uid_t geteuid()
{
    return 1000;
}
inline int seteuid(uid_t)
{
    errno = ENOSYS;
    return -1;
}
template <class Char> int chown(const Char*, uid_t, uid_t)
{
    errno = ENOSYS;
    return -1;
}
inline int getpid()
{
    return ::_getpid();
}

inline int setenv(const char* name, const char* value, int /*overwrite*/)
{
    return ::_putenv_s(name, value);
}
inline int setenv(const char* name, const wchar_t* value, int /*overwrite*/)
{
    return ::_wputenv_s(std::filesystem::path(name).c_str(), value);
}
inline int unsetenv(const char* name)
{
    return ::_putenv_s(name, "");
}

// "…XXXXXX": the X's become a name not yet taken and the folder is made.
inline char* mkdtemp(char* pattern)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = pattern;
        const std::size_t x = candidate.rfind("XXXXXX");
        if (x == std::string::npos) {
            return nullptr;
        }
        for (std::size_t i = 0; i < 6; ++i) {
            candidate[x + i] = "abcdefghijklmnopqrstuvwxyz0123456789"[std::rand() % 36];
        }
        std::error_code ec;
        if (std::filesystem::create_directory(std::filesystem::path(candidate), ec)) {
            candidate.copy(pattern, candidate.size());
            return pattern;
        }
    }
    return nullptr;
}

#else

#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#endif

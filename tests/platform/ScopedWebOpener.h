#pragma once

#include "support/TestSupport.h"

#include <string>

namespace test {

// Windows: the shell's opener of web addresses replaced, for the life of the object, by the
// tests' fake package, which adds each address it is given to the file `opened`, one a line.
// The http and https classes come from a registry key of the test's own, which stands in for
// HKEY_CLASSES_ROOT in this process alone: the machine's browser is never started.
class ScopedWebOpener {
public:
    explicit ScopedWebOpener(const std::wstring& opened);
    ~ScopedWebOpener();
    ScopedWebOpener(const ScopedWebOpener&) = delete;
    ScopedWebOpener& operator=(const ScopedWebOpener&) = delete;

private:
    TempDir m_Bin;
    std::wstring m_Key;
};

} // namespace test

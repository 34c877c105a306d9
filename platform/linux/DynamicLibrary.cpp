/*
 * Opens a library through dlopen, then looks up its symbols with dlsym and closes it with dlclose,
 * skipping each call when the open failed.
 */
#include "platform/linux/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform::linux_backend {

DynamicLibrary::DynamicLibrary(const char* fileName)
    : m_Handle(dlopen(fileName, RTLD_NOW | RTLD_LOCAL))
{
}

DynamicLibrary::~DynamicLibrary()
{
    if (m_Handle != nullptr && !m_Kept)
        dlclose(m_Handle);
}

void* DynamicLibrary::Symbol(const char* name) const
{
    return m_Handle != nullptr ? dlsym(m_Handle, name) : nullptr;
}

} // namespace platform::linux_backend

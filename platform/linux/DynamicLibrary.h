#pragma once

// Internal to the Linux backend: a shared library opened at run time. The desktop's libraries
// that the installer can do without (the message bus, the proxy settings) are opened this way,
// so that the executable names none of them as a dependency and starts on a desktop that lacks
// them.
namespace platform::linux_backend {

class DynamicLibrary {
public:
    // Opens `fileName` where the dynamic loader looks for libraries, its own references bound at
    // once (a broken installation fails here, not in the middle of a call) and its symbols kept
    // out of the global scope. Not open when there is no such library.
    explicit DynamicLibrary(const char* fileName);
    // Closes the library unless Keep() was called.
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool IsOpen() const { return m_Handle != nullptr; }

    // Points `function` at the library's symbol `name`: false, and null, when the library is not
    // open or lacks it. The caller's pointer type must be the symbol's own.
    template <typename Function>
    bool Find(const char* name, Function*& function) const
    {
        function = reinterpret_cast<Function*>(Symbol(name));
        return function != nullptr;
    }

    // Leaves the library loaded for the rest of the process: what was found in it is used until
    // exit, also on threads that nobody waits for.
    void Keep() { m_Kept = true; }

private:
    void* Symbol(const char* name) const;

    void* m_Handle = nullptr;
    bool m_Kept = false;
};

} // namespace platform::linux_backend

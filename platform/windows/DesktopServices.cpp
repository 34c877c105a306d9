#include "platform/DesktopServices.h"

#include "platform/FileSystem.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <shellapi.h>
#include <shobjidl.h>
#include <thread>

namespace platform {

namespace {

// How often a dialog that is up looks whether it was cancelled.
constexpr UINT kCancelPollMs = 100;

bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view start)
{
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// COM for the calling thread, single-threaded as the shell's objects want it; a thread that is
// already in another apartment stays as it is.
class ComApartment {
public:
    ComApartment()
        : m_Result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {
    }
    ~ComApartment()
    {
        if (SUCCEEDED(m_Result))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool IsSingleThreaded() const { return SUCCEEDED(m_Result); }

private:
    HRESULT m_Result;
};

template <typename Interface>
struct ComPointer {
    Interface* pointer = nullptr;
    ~ComPointer()
    {
        if (pointer != nullptr)
            pointer->Release();
    }
    Interface* operator->() const { return pointer; }
};

// The dialog shown on this thread and the flag that cancels it, for the timer that looks.
thread_local IFileDialog* t_Dialog = nullptr;
thread_local const std::atomic<bool>* t_Cancelled = nullptr;

void CALLBACK LookForCancel(HWND, UINT, UINT_PTR, DWORD)
{
    if (t_Dialog == nullptr || t_Cancelled == nullptr || !t_Cancelled->load())
        return;
    t_Dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    // Where the dialog does not close itself on request, its window is told to.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t name[16] = {};
            if (GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770")
                PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

// The folder dialog, on the calling thread (which it makes a single-threaded apartment).
FolderChoice AskDialog(const std::wstring& title, const std::wstring& start,
                       const std::atomic<bool>& cancelled)
{
    FolderChoice choice;
    const ComApartment apartment;
    ComPointer<IFileOpenDialog> dialog;
    if (!apartment.IsSingleThreaded() ||
        FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog.pointer))))
        return choice;
    choice.available = true;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                       FOS_NOCHANGEDIR);
    dialog->SetTitle(title.c_str());
    if (!start.empty()) {
        ComPointer<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(&folder.pointer))))
            dialog->SetFolder(folder.pointer);
    }
    if (cancelled.load())
        return choice;
    // The dialog's own message loop runs the thread's timers.
    t_Dialog = dialog.pointer;
    t_Cancelled = &cancelled;
    const UINT_PTR timer = SetTimer(nullptr, 0, kCancelPollMs, &LookForCancel);
    const HRESULT shown = dialog->Show(nullptr);
    KillTimer(nullptr, timer);
    t_Dialog = nullptr;
    t_Cancelled = nullptr;
    ComPointer<IShellItem> result;
    wchar_t* path = nullptr;
    if (SUCCEEDED(shown) && !cancelled.load() && SUCCEEDED(dialog->GetResult(&result.pointer)) &&
        SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path != nullptr)
        choice.folder = std::wstring(path);
    CoTaskMemFree(path);
    return choice;
}

} // namespace

bool OpenWithDesktop(const std::wstring& target)
{
    // The shell runs what it is asked to open: only addresses of the web and of files, and
    // what exists, are handed to it.
    const bool address = StartsWithIgnoringCase(target, L"http://") ||
                         StartsWithIgnoringCase(target, L"https://") ||
                         StartsWithIgnoringCase(target, L"file:///");
    if (!address && !(IsAbsolutePath(target) && PathExists(target)))
        return false;
    const ComApartment apartment;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Done before the call returns (the thread may end soon after); failures are ours to
    // report, not a message box of the shell's.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWMAXIMIZED; // the terms and the product's pages are read full-size
    return ShellExecuteExW(&info) != FALSE;
}

FolderChoice FolderChooser::Choose(const std::wstring& title, const std::wstring& start)
{
    if (Cancelled())
        return {};
    // On a thread of its own, whatever apartment the caller's thread is in.
    FolderChoice choice;
    std::thread dialog([&] { choice = AskDialog(title, start, m_Cancelled); });
    dialog.join();
    return choice;
}

void FolderChooser::Cancel()
{
    m_Cancelled.store(true);
}

FolderChoice ChooseFolder(const std::wstring& title, const std::wstring& start)
{
    FolderChooser chooser;
    return chooser.Choose(title, start);
}

} // namespace platform

/*
 * Hands work to the desktop: opening a file or address, and letting the user pick a folder. Both
 * first ask the desktop portal over the user's D-Bus session through libsystemd's bus API. When no
 * portal answers, they fall back to a helper program, xdg-open or zenity. The chooser's portal
 * request answers through a Response signal on a request path that is computed and subscribed
 * before the call; the answer is then waited for while polling for cancellation.
 * FolderChooser::Cancel may come from another thread, and m_Lock guards the zenity process pointer
 * so a cancel can stop that process.
 */
#include "platform/DesktopServices.h"

#include "platform/linux/NativeText.h"
#include "platform/linux/SystemdLibrary.h"
#include "platform/Process.h"
#include "platform/Random.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

namespace {

using linux_backend::SystemdLibrary;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// A portal that is there answers a call at once; one that is not is known at once too.
constexpr std::uint64_t kCallTimeoutUs = std::uint64_t{5} * 1000 * 1000;
// How often a wait for the user's answer looks whether it was cancelled.
constexpr std::uint64_t kCancelPollUs = std::uint64_t{100} * 1000;

// The user's bus; none without libsystemd, as when there is no bus to connect to. `sd` is set
// whenever `bus` is.
struct Bus {
    const SystemdLibrary* sd = linux_backend::Systemd();
    sd_bus* bus = nullptr;
    Bus()
    {
        // The open call fills `bus` only on success; it is reset to null so the destructor knows
        // not to close it. Calls on an open bus time out after kCallTimeoutUs.
        if (sd == nullptr || sd->busOpenUser(&bus) < 0)
            bus = nullptr;
        else
            sd->busSetMethodCallTimeout(bus, kCallTimeoutUs);
    }
    ~Bus()
    {
        if (bus != nullptr)
            sd->busFlushCloseUnref(bus);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
};

// Holds a message filled in by a libsystemd call and releases it when the scope ends.
struct Message {
    const SystemdLibrary& sd;
    sd_bus_message* message = nullptr;
    explicit Message(const SystemdLibrary& library)
        : sd(library)
    {
    }
    ~Message() { sd.busMessageUnref(message); }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
};

// Holds a call's error, starting empty, and frees whatever the call put in it.
struct Error {
    const SystemdLibrary& sd;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    explicit Error(const SystemdLibrary& library)
        : sd(library)
    {
    }
    ~Error() { sd.busErrorFree(&error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
};

// The path a portal request will have, so that its answer is listened for before it is asked:
// the caller's unique name without ":" and with "." as "_", and the token.
std::string RequestPath(const Bus& bus, const std::string& token)
{
    // E.g. unique name ":1.42" and token "x7" give ".../desktop/request/1_42/x7"; a name that
    // can't be read gives the empty path, which makes AskPortal give up.
    const char* unique = nullptr;
    if (bus.sd->busGetUniqueName(bus.bus, &unique) < 0 || unique == nullptr)
        return {};
    std::string sender = unique[0] == ':' ? unique + 1 : unique;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// A random number in each token makes it unlikely that two requests share a path.
std::string Token()
{
    return "tovanel" + std::to_string(RandomNumber());
}

// "file:///a%20b/c" -> "/a b/c"; empty for anything but a local file address.
std::string LocalPath(const std::string& uri)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.rfind(kScheme, 0) != 0)
        return {};
    std::string path;
    // A '%' followed by two hex digits becomes that byte; anything else, including a lone '%', is
    // copied as is.
    for (std::size_t i = kScheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const std::string hex = uri.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                path += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        path += uri[i];
    }
    return !path.empty() && path.front() == '/' ? path : std::string();
}

// The portal's answer to a request: its response code and the first of its "uris".
struct Answer {
    const SystemdLibrary& sd;
    bool arrived = false;
    // Starts at 2 so that an answer whose code can't be read is not taken for 0, the choice made.
    std::uint32_t response = 2;
    std::string uri;
    explicit Answer(const SystemdLibrary& library)
        : sd(library)
    {
    }
};

// The signal's body is a code and an a{sv} of results; this walks the dictionary, keeping the
// first entry of "uris" and skipping the value of every other key. Arrival is recorded before
// parsing, so even a malformed answer ends the wait.
int OnResponse(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    auto* answer = static_cast<Answer*>(userdata);
    const SystemdLibrary& sd = answer->sd;
    answer->arrived = true;
    if (sd.Read(message, "u", &answer->response) < 0 ||
        sd.busMessageEnterContainer(message, 'a', "{sv}") < 0)
        return 0;
    while (sd.busMessageEnterContainer(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd.Read(message, "s", &key) < 0)
            return 0;
        if (key != nullptr && std::string_view(key) == "uris" &&
            sd.busMessageEnterContainer(message, 'v', "as") > 0) {
            if (sd.busMessageEnterContainer(message, 'a', "s") > 0) {
                const char* uri = nullptr;
                if (sd.Read(message, "s", &uri) > 0 && uri != nullptr && answer->uri.empty())
                    answer->uri = uri;
                // The remaining uris are read and dropped so the array can be left.
                while (sd.Read(message, "s", &uri) > 0) {
                }
                sd.busMessageExitContainer(message);
            }
            sd.busMessageExitContainer(message);
        } else {
            sd.busMessageSkip(message, "v");
        }
        // Leaves the dictionary entry on both branches.
        sd.busMessageExitContainer(message);
    }
    return 0;
}

bool PortalOpen(const std::string& uri)
{
    Bus bus;
    if (bus.bus == nullptr)
        return false;
    Error error{*bus.sd};
    Message reply{*bus.sd};
    // OpenURI with no parent window and no options; true only when the portal answered the call
    // without error.
    return bus.sd->CallMethod(bus.bus, kPortal, kPortalPath, "org.freedesktop.portal.OpenURI",
                              "OpenURI", &error.error, &reply.message, "ssa{sv}", "", uri.c_str(),
                              0) >= 0;
}

} // namespace

bool OpenWithDesktop(const std::wstring& target)
{
    // Portal first; without it xdg-open is started as an independent process, and a failure to
    // start it gives false.
    if (PortalOpen(linux_backend::ToNative(target)))
        return true;
    std::string error;
    return StartIndependent(L"xdg-open", {L"xdg-open", target}, error);
}

// The portal's folder chooser: nothing when there is no portal to ask.
std::optional<FolderChoice> FolderChooser::AskPortal(const std::string& title,
                                                     const std::string& start)
{
    Bus bus;
    if (bus.bus == nullptr)
        return std::nullopt;
    const SystemdLibrary& sd = *bus.sd;
    const std::string token = Token();
    const std::string path = RequestPath(bus, token);
    if (path.empty())
        return std::nullopt;
    Answer answer{sd};
    sd_bus_slot* slot = nullptr;
    // Subscribed before the call, so an answer sent straight after it is never missed; `answer`
    // lives in this frame, so the slot is released on every way out below.
    if (sd.busMatchSignal(bus.bus, &slot, kPortal, path.c_str(), "org.freedesktop.portal.Request",
                          "Response", &OnResponse, &answer) < 0)
        return std::nullopt;
    Message call{sd};
    Message reply{sd};
    Error error{sd};
    // OpenFile takes a parent "" and the title, plus the options handle_token (which fixes the
    // request path above), directory, modal and current_folder. current_folder is a byte array
    // including the terminating NUL, hence size + 1, and the three closes end its variant, its
    // dictionary entry and the options array.
    const bool asked =
        sd.busMessageNewMethodCall(bus.bus, &call.message, kPortal, kPortalPath,
                                   "org.freedesktop.portal.FileChooser", "OpenFile") >= 0 &&
        sd.Append(call.message, "ss", "", title.c_str()) >= 0 &&
        sd.busMessageOpenContainer(call.message, 'a', "{sv}") >= 0 &&
        sd.Append(call.message, "{sv}", "handle_token", "s", token.c_str()) >= 0 &&
        sd.Append(call.message, "{sv}", "directory", "b", 1) >= 0 &&
        sd.Append(call.message, "{sv}", "modal", "b", 1) >= 0 &&
        sd.busMessageOpenContainer(call.message, 'e', "sv") >= 0 &&
        sd.Append(call.message, "s", "current_folder") >= 0 &&
        sd.busMessageOpenContainer(call.message, 'v', "ay") >= 0 &&
        sd.busMessageAppendArray(call.message, 'y', start.c_str(), start.size() + 1) >= 0 &&
        sd.busMessageCloseContainer(call.message) >= 0 &&
        sd.busMessageCloseContainer(call.message) >= 0 &&
        sd.busMessageCloseContainer(call.message) >= 0 &&
        sd.busCall(bus.bus, call.message, 0, &error.error, &reply.message) >= 0;
    if (!asked) {
        sd.busSlotUnref(slot);
        return std::nullopt; // no portal, or one without a chooser
    }
    // The user takes the time they need; a portal that goes away ends the wait, and so does
    // a cancel, which closes the portal's dialog too.
    while (!answer.arrived && !Cancelled()) {
        // Only when nothing was pending does the loop wait, at most kCancelPollUs, so Cancelled()
        // is seen within about 100 ms; an error from either call ends the wait.
        const int processed = sd.busProcess(bus.bus, nullptr);
        if (processed < 0)
            break;
        if (processed == 0 && sd.busWait(bus.bus, kCancelPollUs) < 0)
            break;
    }
    // The handler is unsubscribed before `answer` goes out of scope; the Close below is sent
    // without waiting for a reply and flushed so it leaves before the bus is closed.
    sd.busSlotUnref(slot);
    // The dialog is closed without waiting for the portal to say so.
    if (!answer.arrived && Cancelled() &&
        sd.CallMethodAsync(bus.bus, nullptr, kPortal, path.c_str(),
                           "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "") >= 0)
        sd.busFlush(bus.bus);
    FolderChoice choice;
    // A portal that accepted the call makes the choice available even when nothing was chosen; the
    // folder is set only for response 0 with a local file address.
    choice.available = true;
    if (answer.arrived && answer.response == 0) {
        const std::string folder = LocalPath(answer.uri);
        if (!folder.empty())
            choice.folder = linux_backend::FromNative(folder);
    }
    return choice;
}

FolderChoice FolderChooser::Choose(const std::wstring& title, const std::wstring& start)
{
    // A non-empty start gets a trailing '/', e.g. "/data" becomes "/data/", and is given to
    // whichever chooser runs.
    std::wstring from = start;
    if (!from.empty() && from.back() != L'/')
        from += L'/';
    // A cancel before anything starts gives an unavailable, empty choice.
    if (Cancelled())
        return {};
    if (auto choice = AskPortal(linux_backend::ToNative(title), linux_backend::ToNative(from)))
        return *choice;
    return AskZenity(title, from);
}

void FolderChooser::Cancel()
{
    // Under the lock, m_Zenity is either null or a process that AskZenity will not destroy before
    // clearing it, so Stop never reaches a destroyed Process.
    std::lock_guard guard(m_Lock);
    m_Cancelled.store(true);
    if (m_Zenity != nullptr)
        m_Zenity->Stop(true);
}

FolderChoice ChooseFolder(const std::wstring& title, const std::wstring& start)
{
    FolderChooser chooser;
    return chooser.Choose(title, start);
}

FolderChoice FolderChooser::AskZenity(const std::wstring& title, const std::wstring& from)
{
    FolderChoice choice;
    const std::wstring zenity = FindProgram(L"zenity");
    if (zenity.empty())
        return choice;
    Process chooser;
    {
        // Starting under the lock after checking Cancelled() means a concurrent Cancel either
        // comes first and prevents the start, or comes after m_Zenity is set and stops the
        // process.
        std::lock_guard guard(m_Lock);
        std::string error;
        if (Cancelled() || !chooser.Start(zenity,
                                          {L"zenity", L"--file-selection", L"--directory",
                                           L"--title=" + title, L"--filename=" + from},
                                          error))
            return choice;
        m_Zenity = &chooser;
    }
    choice.available = true;
    std::string output;
    char buffer[4096];
    // Reading stops at end of output or once 64 KiB have gathered; in the latter case the chooser
    // is stopped so that Wait returns.
    long got = 0;
    // A path is at most a few kilobytes; more is not a path.
    while ((got = chooser.ReadOutput(buffer, sizeof buffer)) > 0 && output.size() < (1u << 16))
        output.append(buffer, static_cast<std::size_t>(got));
    if (output.size() >= (1u << 16))
        chooser.Stop(true);
    const int status = chooser.Wait();
    {
        std::lock_guard guard(m_Lock);
        // Cleared before `chooser` goes out of scope, so Cancel can no longer reach it.
        m_Zenity = nullptr;
    }
    if (status != 0 || Cancelled())
        return choice; // cancelled by the user or by us
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    // Trailing CR and LF are trimmed first; only a single absolute line is taken as the folder,
    // and anything else leaves it empty with the choice still available.
    if (!output.empty() && output.front() == '/' && output.find('\n') == std::string::npos)
        choice.folder = linux_backend::FromNative(output);
    return choice;
}

} // namespace platform

#include "platform/DesktopServices.h"

#include "platform/linux/NativeText.h"
#include "platform/Process.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// A portal that is there answers a call at once; one that is not is known at once too.
constexpr std::uint64_t kCallTimeoutUs = std::uint64_t{5} * 1000 * 1000;
// How often a wait for the user's answer looks whether it was cancelled.
constexpr std::uint64_t kCancelPollUs = std::uint64_t{100} * 1000;

struct Bus {
    sd_bus* bus = nullptr;
    Bus()
    {
        if (sd_bus_open_user(&bus) < 0)
            bus = nullptr;
        else
            sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    }
    ~Bus()
    {
        if (bus != nullptr)
            sd_bus_flush_close_unref(bus);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
};

struct Message {
    sd_bus_message* message = nullptr;
    ~Message() { sd_bus_message_unref(message); }
};

struct Error {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~Error() { sd_bus_error_free(&error); }
};

// The path a portal request will have, so that its answer is listened for before it is asked:
// the caller's unique name without ":" and with "." as "_", and the token.
std::string RequestPath(sd_bus* bus, const std::string& token)
{
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0 || unique == nullptr)
        return {};
    std::string sender = unique[0] == ':' ? unique + 1 : unique;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

std::string Token()
{
    std::random_device random;
    return "tovanel" + std::to_string(random()) + std::to_string(random());
}

// "file:///a%20b/c" -> "/a b/c"; empty for anything but a local file address.
std::string LocalPath(const std::string& uri)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.rfind(kScheme, 0) != 0)
        return {};
    std::string path;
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
    bool arrived = false;
    std::uint32_t response = 2;
    std::string uri;
};

int OnResponse(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    auto* answer = static_cast<Answer*>(userdata);
    answer->arrived = true;
    if (sd_bus_message_read(message, "u", &answer->response) < 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
        return 0;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0)
            return 0;
        if (key != nullptr && std::string_view(key) == "uris" &&
            sd_bus_message_enter_container(message, 'v', "as") > 0) {
            if (sd_bus_message_enter_container(message, 'a', "s") > 0) {
                const char* uri = nullptr;
                if (sd_bus_message_read(message, "s", &uri) > 0 && uri != nullptr &&
                    answer->uri.empty())
                    answer->uri = uri;
                while (sd_bus_message_read(message, "s", &uri) > 0) {
                }
                sd_bus_message_exit_container(message);
            }
            sd_bus_message_exit_container(message);
        } else {
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    return 0;
}

bool PortalOpen(const std::string& uri)
{
    Bus bus;
    if (bus.bus == nullptr)
        return false;
    Error error;
    Message reply;
    return sd_bus_call_method(bus.bus, kPortal, kPortalPath, "org.freedesktop.portal.OpenURI",
                              "OpenURI", &error.error, &reply.message, "ssa{sv}", "", uri.c_str(),
                              0) >= 0;
}

} // namespace

bool OpenWithDesktop(const std::wstring& target)
{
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
    const std::string token = Token();
    const std::string path = RequestPath(bus.bus, token);
    if (path.empty())
        return std::nullopt;
    Answer answer;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus.bus, &slot, kPortal, path.c_str(), "org.freedesktop.portal.Request",
                            "Response", &OnResponse, &answer) < 0)
        return std::nullopt;
    Message call;
    Message reply;
    Error error;
    const bool asked =
        sd_bus_message_new_method_call(bus.bus, &call.message, kPortal, kPortalPath,
                                       "org.freedesktop.portal.FileChooser", "OpenFile") >= 0 &&
        sd_bus_message_append(call.message, "ss", "", title.c_str()) >= 0 &&
        sd_bus_message_open_container(call.message, 'a', "{sv}") >= 0 &&
        sd_bus_message_append(call.message, "{sv}", "handle_token", "s", token.c_str()) >= 0 &&
        sd_bus_message_append(call.message, "{sv}", "directory", "b", 1) >= 0 &&
        sd_bus_message_append(call.message, "{sv}", "modal", "b", 1) >= 0 &&
        sd_bus_message_open_container(call.message, 'e', "sv") >= 0 &&
        sd_bus_message_append(call.message, "s", "current_folder") >= 0 &&
        sd_bus_message_open_container(call.message, 'v', "ay") >= 0 &&
        sd_bus_message_append_array(call.message, 'y', start.c_str(), start.size() + 1) >= 0 &&
        sd_bus_message_close_container(call.message) >= 0 &&
        sd_bus_message_close_container(call.message) >= 0 &&
        sd_bus_message_close_container(call.message) >= 0 &&
        sd_bus_call(bus.bus, call.message, 0, &error.error, &reply.message) >= 0;
    if (!asked) {
        sd_bus_slot_unref(slot);
        return std::nullopt; // no portal, or one without a chooser
    }
    // The user takes the time they need; a portal that goes away ends the wait, and so does
    // a cancel, which closes the portal's dialog too.
    while (!answer.arrived && !Cancelled()) {
        const int processed = sd_bus_process(bus.bus, nullptr);
        if (processed < 0)
            break;
        if (processed == 0 && sd_bus_wait(bus.bus, kCancelPollUs) < 0)
            break;
    }
    sd_bus_slot_unref(slot);
    // The dialog is closed without waiting for the portal to say so.
    if (!answer.arrived && Cancelled() &&
        sd_bus_call_method_async(bus.bus, nullptr, kPortal, path.c_str(),
                                 "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                 "") >= 0)
        sd_bus_flush(bus.bus);
    FolderChoice choice;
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
    std::wstring from = start;
    if (!from.empty() && from.back() != L'/')
        from += L'/';
    if (Cancelled())
        return {};
    if (auto choice = AskPortal(linux_backend::ToNative(title), linux_backend::ToNative(from)))
        return *choice;
    return AskZenity(title, from);
}

void FolderChooser::Cancel()
{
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
    long got = 0;
    // A path is at most a few kilobytes; more is not a path.
    while ((got = chooser.ReadOutput(buffer, sizeof buffer)) > 0 && output.size() < (1u << 16))
        output.append(buffer, static_cast<std::size_t>(got));
    if (output.size() >= (1u << 16))
        chooser.Stop(true);
    const int status = chooser.Wait();
    {
        std::lock_guard guard(m_Lock);
        m_Zenity = nullptr;
    }
    if (status != 0 || Cancelled())
        return choice; // cancelled by the user or by us
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    if (!output.empty() && output.front() == '/' && output.find('\n') == std::string::npos)
        choice.folder = linux_backend::FromNative(output);
    return choice;
}

} // namespace platform

/*
 * Resolves the libsystemd functions the backend uses from the shared library at run time, and
 * wraps the library's variadic message calls. Load looks up each symbol in turn and keeps the
 * library open only when all of them were found. Systemd() runs Load once per process and hands
 * every caller the same table, or null. Append, Read, CallMethod and CallMethodAsync take the
 * usual variadic arguments and pass them as a va_list to the library's appendv and readv forms.
 */
#include "platform/linux/SystemdLibrary.h"

#include "platform/linux/DynamicLibrary.h"

#include <cstdarg>
#include <type_traits>

namespace platform::linux_backend {

// Nothing runs at exit for the process's copy, which threads nobody waits for may still use.
static_assert(std::is_trivially_destructible_v<SystemdLibrary>);

int SystemdLibrary::Append(sd_bus_message* message, const char* types, ...) const
{
    // va_start and va_end bracket the list's single use; the library's result, a negative errno on
    // failure, is returned unchanged.
    va_list arguments;
    va_start(arguments, types);
    const int result = busMessageAppendv(message, types, arguments);
    va_end(arguments);
    return result;
}

int SystemdLibrary::Read(sd_bus_message* message, const char* types, ...) const
{
    va_list arguments;
    va_start(arguments, types);
    const int result = busMessageReadv(message, types, arguments);
    va_end(arguments);
    return result;
}

int SystemdLibrary::NewMethodCall(sd_bus* bus, sd_bus_message** call, const char* destination,
                                  const char* path, const char* interface, const char* member,
                                  const char* types, va_list arguments) const
{
    // If creating the message fails, its negative error is returned and nothing is appended. If
    // appending fails, the new message is still in *call, so the caller must unref it either way.
    const int result = busMessageNewMethodCall(bus, call, destination, path, interface, member);
    return result < 0 ? result : busMessageAppendv(*call, types, arguments);
}

int SystemdLibrary::CallMethod(sd_bus* bus, const char* destination, const char* path,
                               const char* interface, const char* member, sd_bus_error* error,
                               sd_bus_message** reply, const char* types, ...) const
{
    sd_bus_message* call = nullptr;
    va_list arguments;
    va_start(arguments, types);
    // The va_list is used once inside NewMethodCall and ended before the call goes out.
    int result = NewMethodCall(bus, &call, destination, path, interface, member, types, arguments);
    va_end(arguments);
    // A timeout of zero means the bus's default, which callers may change with
    // busSetMethodCallTimeout. On success, *reply belongs to the caller, who must unref it.
    if (result >= 0)
        result = busCall(bus, call, 0, error, reply);
    // Reached on every path, including when creation failed and call is still null, which the
    // library's unref functions accept.
    busMessageUnref(call);
    return result;
}

int SystemdLibrary::CallMethodAsync(sd_bus* bus, sd_bus_slot** slot, const char* destination,
                                    const char* path, const char* interface, const char* member,
                                    sd_bus_message_handler_t callback, void* userdata,
                                    const char* types, ...) const
{
    sd_bus_message* call = nullptr;
    va_list arguments;
    va_start(arguments, types);
    int result = NewMethodCall(bus, &call, destination, path, interface, member, types, arguments);
    va_end(arguments);
    // Only queues the call; a reply reaches callback later, when the bus is processed.
    if (result >= 0)
        result = busCallAsync(bus, slot, call, callback, userdata, 0);
    // This function's own reference to the message is dropped in every case.
    busMessageUnref(call);
    return result;
}

std::optional<SystemdLibrary> SystemdLibrary::Load(const char* fileName)
{
    DynamicLibrary library(fileName);
    SystemdLibrary functions;
    // The && chain stops at the first missing symbol, so one absent function is enough to reject
    // the library.
    const bool complete =
        library.Find("sd_bus_open_user", functions.busOpenUser) &&
        library.Find("sd_bus_open_system", functions.busOpenSystem) &&
        library.Find("sd_bus_set_method_call_timeout", functions.busSetMethodCallTimeout) &&
        library.Find("sd_bus_get_unique_name", functions.busGetUniqueName) &&
        library.Find("sd_bus_flush_close_unref", functions.busFlushCloseUnref) &&
        library.Find("sd_bus_call", functions.busCall) &&
        library.Find("sd_bus_call_async", functions.busCallAsync) &&
        library.Find("sd_bus_get_property_trivial", functions.busGetPropertyTrivial) &&
        library.Find("sd_bus_match_signal", functions.busMatchSignal) &&
        library.Find("sd_bus_slot_unref", functions.busSlotUnref) &&
        library.Find("sd_bus_process", functions.busProcess) &&
        library.Find("sd_bus_wait", functions.busWait) &&
        library.Find("sd_bus_get_fd", functions.busGetFd) &&
        library.Find("sd_bus_get_events", functions.busGetEvents) &&
        library.Find("sd_bus_flush", functions.busFlush) &&
        library.Find("sd_bus_error_free", functions.busErrorFree) &&
        library.Find("sd_bus_message_new_method_call", functions.busMessageNewMethodCall) &&
        library.Find("sd_bus_message_unref", functions.busMessageUnref) &&
        library.Find("sd_bus_message_appendv", functions.busMessageAppendv) &&
        library.Find("sd_bus_message_readv", functions.busMessageReadv) &&
        library.Find("sd_bus_message_append_array", functions.busMessageAppendArray) &&
        library.Find("sd_bus_message_open_container", functions.busMessageOpenContainer) &&
        library.Find("sd_bus_message_close_container", functions.busMessageCloseContainer) &&
        library.Find("sd_bus_message_enter_container", functions.busMessageEnterContainer) &&
        library.Find("sd_bus_message_exit_container", functions.busMessageExitContainer) &&
        library.Find("sd_bus_message_skip", functions.busMessageSkip) &&
        library.Find("sd_seat_get_active", functions.seatGetActive);
    if (!complete)
        return std::nullopt;
    // Reached only with every pointer filled, which lets callers use any of them without checking
    // for null.
    library.Keep();
    return functions;
}

const SystemdLibrary* Systemd()
{
    // Loaded once, whichever thread comes first; the others wait for it.
    static const std::optional<SystemdLibrary> library = SystemdLibrary::Load("libsystemd.so.0");
    // A failed load is remembered in the same static, so a missing library is never looked for
    // again.
    return library ? &*library : nullptr;
}

} // namespace platform::linux_backend

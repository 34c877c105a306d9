#pragma once

#include <cstdarg>
#include <optional>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

// Internal to the Linux backend: the parts of libsystemd the backend calls (the user's and the
// system's message bus, the seat's active session), opened at run time.
namespace platform::linux_backend {

// The library's functions under names of our own: the tests link the real library for their
// stand-in services, and functions of ours under its names would clash with its own or take
// their place. Each is the library's function of the same name without "sd_", and has its type.
struct SystemdLibrary {
    decltype(&sd_bus_open_user) busOpenUser = nullptr;
    decltype(&sd_bus_open_system) busOpenSystem = nullptr;
    decltype(&sd_bus_set_method_call_timeout) busSetMethodCallTimeout = nullptr;
    decltype(&sd_bus_get_unique_name) busGetUniqueName = nullptr;
    decltype(&sd_bus_flush_close_unref) busFlushCloseUnref = nullptr;
    decltype(&sd_bus_call) busCall = nullptr;
    decltype(&sd_bus_call_async) busCallAsync = nullptr;
    decltype(&sd_bus_get_property_trivial) busGetPropertyTrivial = nullptr;
    decltype(&sd_bus_match_signal) busMatchSignal = nullptr;
    decltype(&sd_bus_slot_unref) busSlotUnref = nullptr;
    decltype(&sd_bus_process) busProcess = nullptr;
    decltype(&sd_bus_wait) busWait = nullptr;
    decltype(&sd_bus_get_fd) busGetFd = nullptr;
    decltype(&sd_bus_get_events) busGetEvents = nullptr;
    decltype(&sd_bus_flush) busFlush = nullptr;
    decltype(&sd_bus_error_free) busErrorFree = nullptr;
    decltype(&sd_bus_message_new_method_call) busMessageNewMethodCall = nullptr;
    decltype(&sd_bus_message_unref) busMessageUnref = nullptr;
    decltype(&sd_bus_message_appendv) busMessageAppendv = nullptr;
    decltype(&sd_bus_message_readv) busMessageReadv = nullptr;
    decltype(&sd_bus_message_append_array) busMessageAppendArray = nullptr;
    decltype(&sd_bus_message_open_container) busMessageOpenContainer = nullptr;
    decltype(&sd_bus_message_close_container) busMessageCloseContainer = nullptr;
    decltype(&sd_bus_message_enter_container) busMessageEnterContainer = nullptr;
    decltype(&sd_bus_message_exit_container) busMessageExitContainer = nullptr;
    decltype(&sd_bus_message_skip) busMessageSkip = nullptr;
    decltype(&sd_seat_get_active) seatGetActive = nullptr;

    // The library's variadic calls, which can't be forwarded through a pointer: built on its
    // va_list forms, as the library builds them itself. Same arguments and results.
    int Append(sd_bus_message* message, const char* types, ...) const;
    int Read(sd_bus_message* message, const char* types, ...) const;
    int CallMethod(sd_bus* bus, const char* destination, const char* path, const char* interface,
                   const char* member, sd_bus_error* error, sd_bus_message** reply,
                   const char* types, ...) const;
    // No callback and no slot: the call expects no reply.
    int CallMethodAsync(sd_bus* bus, sd_bus_slot** slot, const char* destination, const char* path,
                        const char* interface, const char* member,
                        sd_bus_message_handler_t callback, void* userdata, const char* types,
                        ...) const;

    // The library `fileName` with every function above; nothing when there is no such library
    // or it lacks one of them. A library once loaded is never closed.
    static std::optional<SystemdLibrary> Load(const char* fileName);

private:
    int NewMethodCall(sd_bus* bus, sd_bus_message** call, const char* destination, const char* path,
                      const char* interface, const char* member, const char* types,
                      va_list arguments) const;
};

// The desktop's libsystemd, loaded by the first caller on any thread. Null when it is missing:
// the callers then go on as when there is no bus to connect to and no seat.
const SystemdLibrary* Systemd();

} // namespace platform::linux_backend

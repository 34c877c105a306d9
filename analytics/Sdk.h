#pragma once

#include "analytics/PropertySet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace usage_analytics {

class RecordQueue;

// The analytics core: validates events and profile changes, builds each message and hands it
// to the record queue. One instance per process between Init and Shutdown; every operation
// without an instance does nothing (and returns false where it returns something).
//
// Threads: Init, Shutdown, the super properties and the login identity belong to the owner's
// thread. Track, the profile operations and Flush may come from any thread (the upload worker
// flushes); one that runs while Shutdown takes the instance away finishes on the instance it
// began with, which lives until then, and what it queued after the close is dropped.
class Sdk {
public:
    static bool Init(const std::string& stagingFilePath, const std::string& serverUrl,
                     const std::string& distinctId, bool isLoginId);
    static void Shutdown();
    static bool HasInstance();

    static void Track(const std::string& eventName, const PropertySet& properties);
    static void TrackSignup(const std::string& loginId);
    static void TrackInstallation(const std::string& eventName, const PropertySet& properties);

    static void ProfileSet(const PropertySet& properties);
    static void ProfileSet(const std::string& key, const std::string& value);
    static void ProfileSet(const std::string& key, std::int32_t value);
    static void ProfileSet(const std::string& key, double value);
    static void ProfileSetOnce(const PropertySet& properties);
    static void ProfileSetOnce(const std::string& key, const std::string& value);
    static void ProfileSetOnce(const std::string& key, std::int32_t value);
    static void ProfileSetOnce(const std::string& key, double value);
    static void ProfileIncrement(const PropertySet& properties);
    static void ProfileIncrement(const std::string& key, std::int32_t value);
    static void ProfileAppend(const std::string& key, const std::string& value);

    static void RegisterSuperProperties(const PropertySet& properties);
    static void ClearSuperProperties();

    // Uploads everything queued.
    static bool Flush();

    // Builds one message and queues it; false when validation refused it.
    static bool AddEvent(const std::string& type, const std::string& eventName,
                         const PropertySet& properties, const std::string& distinctId,
                         const std::string& originalId);

    struct Instance; // the one instance's state, private to the implementation

private:
    // The instance while there is one; the caller's reference keeps it alive past Shutdown.
    static std::shared_ptr<Instance> Current();
};

} // namespace usage_analytics

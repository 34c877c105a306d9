/*
 * Keeps the process-wide analytics instance and turns track and profile calls into messages for
 * its record queue. Each public call loads the current instance and hands a PropertySet to
 * AddEvent. AddEvent validates it, adds super properties for track types, moves $time and $project
 * into top-level fields, and queues the result. Shutdown takes the instance out and closes its
 * queue.
 */
#include "analytics/Sdk.h"

#include "analytics/RecordQueue.h"
#include "platform/Clock.h"
#include "util/SharedSlot.h"

#include <memory>

namespace usage_analytics {

namespace {

// The starting super properties; ClearSuperProperties restores them too.
PropertySet InitialSuperProperties()
{
    PropertySet properties;
    properties.SetString("$lib", "cpp");
    properties.SetString("$lib_version", "0.7");
    return properties;
}

// The property check of an event's own properties, entry by entry in key order.
bool CheckProperties(const PropertySet& properties)
{
    // Stops at the first bad entry, so at most one error line is written. $time must be a DateTime
    // because AddEvent reads its integer and milliseconds, and $project must be a String because
    // its text is read.
    for (const auto& [key, value] : properties.Values()) {
        if (!CheckName(key, "Property Key"))
            return false;
        if (key == "$time" && value.kind != PropertyValue::Kind::DateTime) {
            ReportError("The property '$time' should be DateTime type.");
            return false;
        }
        if (key == "$project" && value.kind != PropertyValue::Kind::String) {
            ReportError("The property '$project' should be String type.");
            return false;
        }
    }
    return true;
}

// Helpers for the one-key profile calls. A string that SetString refuses leaves the set empty, and
// the empty set is still sent.
PropertySet OneEntry(const std::string& key, const std::string& value)
{
    PropertySet properties;
    properties.SetString(key, value);
    return properties;
}

PropertySet OneEntry(const std::string& key, std::int32_t value)
{
    PropertySet properties;
    properties.SetNumber(key, value);
    return properties;
}

PropertySet OneEntry(const std::string& key, double value)
{
    PropertySet properties;
    properties.SetNumber(key, value);
    return properties;
}

} // namespace

struct Sdk::Instance {
    PropertySet superProperties = InitialSuperProperties();
    std::string distinctId;
    bool isLoginId = false;
    std::unique_ptr<RecordQueue> queue;
};

namespace {

// Set by Init and cleared by Shutdown, read by every operation and by the upload worker. Each
// reader holds its own reference, so an instance that Shutdown takes away stays alive for the
// operations still using it.
SharedSlot<Sdk::Instance> g_Instance;

} // namespace

std::shared_ptr<Sdk::Instance> Sdk::Current()
{
    return g_Instance.Load();
}

bool Sdk::HasInstance()
{
    return Current() != nullptr;
}

bool Sdk::Init(const std::string& stagingFilePath, const std::string& serverUrl,
               const std::string& distinctId, bool isLoginId)
{
    // The id is checked even when an instance already exists, so a bad id returns false, not true.
    if (!CheckId(distinctId, "Distinct ID"))
        return false;
    if (Current())
        return true; // the first identity and server stay
    auto instance = std::make_shared<Instance>();
    instance->distinctId = distinctId;
    instance->isLoginId = isLoginId;
    instance->queue = std::make_unique<RecordQueue>(serverUrl, stagingFilePath);
    g_Instance.Store(std::move(instance));
    return true;
}

void Sdk::Shutdown()
{
    const std::shared_ptr<Instance> instance = g_Instance.Exchange(nullptr);
    // When there is no instance, nothing is closed.
    if (instance)
        instance->queue->Close();
}

bool Sdk::AddEvent(const std::string& type, const std::string& eventName,
                   const PropertySet& properties, const std::string& distinctId,
                   const std::string& originalId)
{
    const std::shared_ptr<Instance> instance = Current();
    if (!instance)
        return false;
    if (!CheckProperties(properties))
        return false;
    // The event name is checked only for track, and the original id only for track_signup; profile
    // types pass an empty name unchecked.
    if (type == "track" && !CheckName(eventName, "Event Name"))
        return false;
    if (type == "track_signup" && !CheckId(originalId, "Original ID"))
        return false;

    PropertySet merged;
    // Types containing "track" get super properties. They are merged first, so the event's own
    // entries win on a shared key.
    if (type.find("track") != std::string::npos)
        merged.Merge(instance->superProperties);
    merged.Merge(properties);

    // By default the time is now, in milliseconds. A $time of 1000 seconds and 250 milliseconds
    // gives 1000250.
    std::int64_t time = platform::UnixTimeMilliseconds();
    // Lookups use the merged set, so a $time or $project registered as a super property also
    // applies. Super properties never pass through CheckProperties, so their types are not
    // checked.
    if (const PropertyValue* stamp = merged.Find("$time")) {
        time = stamp->integer * 1000 + stamp->milliseconds;
        merged.Remove("$time");
    }
    std::string project;
    if (const PropertyValue* value = merged.Find("$project")) {
        project = value->text;
        merged.Remove("$project");
    }
    // This reads the identity as it is when the event is built, so events after TrackSignup carry
    // the flag.
    if (instance->isLoginId)
        merged.SetBool("$is_login_id", true);

    PropertySet library;
    library.SetString("$lib", "cpp");
    library.SetString("$lib_version", "0.7");
    library.SetString("$lib_method", "code");

    PropertySet message;
    message.SetString("type", type);
    message.SetInteger("time", time);
    message.SetString("distinct_id", distinctId);
    message.SetObject("properties", merged);
    message.SetObject("lib", library);
    if (!project.empty())
        message.SetString("project", project);
    // Only track and track_signup messages carry event, and only track_signup carries original_id.
    if (type == "track" || type == "track_signup")
        message.SetString("event", eventName);
    if (type == "track_signup")
        message.SetString("original_id", originalId);
    instance->queue->AddRecord(message);
    return true;
}

void Sdk::Track(const std::string& eventName, const PropertySet& properties)
{
    if (const std::shared_ptr<Instance> instance = Current())
        AddEvent("track", eventName, properties, instance->distinctId, "");
}

void Sdk::TrackSignup(const std::string& loginId)
{
    const std::shared_ptr<Instance> instance = Current();
    if (!instance)
        return;
    // The new login id becomes distinct_id and the old id becomes original_id. The identity
    // switches whether or not AddEvent queued the message.
    AddEvent("track_signup", "$SignUp", PropertySet(), loginId, instance->distinctId);
    instance->distinctId = loginId;
    instance->isLoginId = true;
}

void Sdk::TrackInstallation(const std::string& eventName, const PropertySet& properties)
{
    const std::shared_ptr<Instance> instance = Current();
    if (!instance)
        return;
    PropertySet withSource;
    // Starts as an empty string; a caller's own entry under the same key replaces it in the merge.
    withSource.SetString("$ios_install_source", "");
    withSource.Merge(properties);
    AddEvent("track", eventName, withSource, instance->distinctId, "");
}

// Defines the PropertySet form of a profile operation: the given type, no event name and the
// current distinct id.
#define TOVANEL_PROFILE_OPERATION(name, type)                                                      \
    void Sdk::name(const PropertySet& properties)                                                  \
    {                                                                                              \
        if (const std::shared_ptr<Instance> instance = Current())                                  \
            AddEvent(type, "", properties, instance->distinctId, "");                              \
    }

TOVANEL_PROFILE_OPERATION(ProfileSet, "profile_set")
TOVANEL_PROFILE_OPERATION(ProfileSetOnce, "profile_set_once")
TOVANEL_PROFILE_OPERATION(ProfileIncrement, "profile_increment")
#undef TOVANEL_PROFILE_OPERATION

void Sdk::ProfileSet(const std::string& key, const std::string& value)
{
    ProfileSet(OneEntry(key, value));
}
void Sdk::ProfileSet(const std::string& key, std::int32_t value)
{
    ProfileSet(OneEntry(key, value));
}
void Sdk::ProfileSet(const std::string& key, double value)
{
    ProfileSet(OneEntry(key, value));
}
void Sdk::ProfileSetOnce(const std::string& key, const std::string& value)
{
    ProfileSetOnce(OneEntry(key, value));
}
void Sdk::ProfileSetOnce(const std::string& key, std::int32_t value)
{
    ProfileSetOnce(OneEntry(key, value));
}
void Sdk::ProfileSetOnce(const std::string& key, double value)
{
    ProfileSetOnce(OneEntry(key, value));
}
void Sdk::ProfileIncrement(const std::string& key, std::int32_t value)
{
    ProfileIncrement(OneEntry(key, value));
}

void Sdk::ProfileAppend(const std::string& key, const std::string& value)
{
    const std::shared_ptr<Instance> instance = Current();
    if (!instance)
        return;
    PropertySet properties;
    // The value is sent as a one-element list.
    properties.SetList(key, {value});
    AddEvent("profile_append", "", properties, instance->distinctId, "");
}

void Sdk::RegisterSuperProperties(const PropertySet& properties)
{
    // Keys registered again are replaced, no checks run here, and the set reaches only messages
    // whose type contains "track".
    if (const std::shared_ptr<Instance> instance = Current())
        instance->superProperties.Merge(properties);
}

void Sdk::ClearSuperProperties()
{
    if (const std::shared_ptr<Instance> instance = Current())
        instance->superProperties = InitialSuperProperties();
}

bool Sdk::Flush()
{
    const std::shared_ptr<Instance> instance = Current();
    // Returns false when there is no instance or when any batch fails to upload.
    return instance && instance->queue->FlushAll();
}

} // namespace usage_analytics

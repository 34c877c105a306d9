#include "platform/common/NativeResources.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace platform {

namespace {

// A resource's bytes; they stay mapped for the life of the process.
std::span<const std::uint8_t> Bytes(HRSRC found)
{
    if (found == nullptr)
        return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr)
        return {};
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, found)};
}

#pragma pack(push, 2)
// An icon group's entry, as resource scripts store it.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

} // namespace

std::span<const std::uint8_t> FindNativeResource(std::wstring_view type, unsigned id,
                                                 std::wstring_view name)
{
    if (!name.empty() && name.find(L'\0') != std::wstring_view::npos)
        return {};
    if (name.empty() && (id == 0 || id > 0xFFFF))
        return {};
    const std::wstring typeText(type);
    const std::wstring nameText(name);
    const wchar_t* key = name.empty() ? MAKEINTRESOURCEW(id) : nameText.c_str();
    if (typeText.empty() || typeText.find(L'\0') != std::wstring::npos)
        return {};
    if (CompareStringOrdinal(typeText.c_str(), -1, L"ICON", -1, TRUE) != CSTR_EQUAL)
        return Bytes(FindResourceW(nullptr, key, typeText.c_str()));
    // An icon is a group that names its images: the first one's bytes (a PNG, as the build
    // writes it) are the icon.
    const auto group = Bytes(FindResourceW(nullptr, key, MAKEINTRESOURCEW(14))); // RT_GROUP_ICON
    constexpr std::size_t kHeader = 6;
    if (group.size() < kHeader + sizeof(GroupIconEntry))
        return {};
    GroupIconEntry first{};
    std::memcpy(&first, group.data() + kHeader, sizeof first);
    return Bytes(
        FindResourceW(nullptr, MAKEINTRESOURCEW(first.id), MAKEINTRESOURCEW(3))); // RT_ICON
}

} // namespace platform

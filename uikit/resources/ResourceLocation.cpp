/*
 * Keeps the toolkit's resource settings (folder, archive name, caching and reader choice) in one
 * ResourceLocationState and reads files through them with static calls. GetState picks the state
 * that UseState installed, or a process-wide one when none is set, so each call acts on whichever
 * context is current. A cached archive is opened when it is set and held in the state; an uncached
 * one is opened inside Read and dropped when Read returns. A cached archive's path is joined from
 * the path held at that moment, so the path must be set before the archive name.
 */
#include "uikit/resources/ResourceLocation.h"

#include "platform/FileSystem.h"
#include "uikit/resources/SevenZipArchive.h"
#include "uikit/resources/ZipArchive.h"

namespace uikit {

namespace {

using State = ResourceLocationState;

// The settings in use: the current toolkit context's, else those of the process.
State* g_Current = nullptr;

// The process's own state is built on first use and outlives every context; the pointer passed to
// UseState is not owned here.
State& GetState()
{
    static State processState;
    return g_Current ? *g_Current : processState;
}

} // namespace

void ResourceLocation::UseState(ResourceLocationState* state)
{
    g_Current = state;
}

void ResourceLocation::SetResourcePath(const std::wstring& path)
{
    State& state = GetState();
    state.path = path;
    // An empty path stays empty: a lone separator would be the root folder.
    if (!state.path.empty() && state.path.back() != L'/' && state.path.back() != L'\\')
        state.path.push_back(platform::kPathSeparator);
}

const std::wstring& ResourceLocation::GetResourcePath()
{
    return GetState().path;
}

void ResourceLocation::SetResourceZip(const std::wstring& name, bool cached)
{
    State& state = GetState();
    if (state.zip == name && state.cached == cached)
        return;
    // The old archive closes before the new one opens; an uncached or empty name leaves the
    // archive null, so Read then opens the archive for each read or reads the folder.
    state.archive.reset();
    state.zip = name;
    state.cached = cached;
    if (cached && !name.empty())
        state.archive = OpenArchiveFile(state.path + name);
}

void ResourceLocation::SetResourceZip(const std::uint8_t* data, std::size_t size)
{
    State& state = GetState();
    // While the memory archive is the one set, a further call keeps the archive already open,
    // whatever bytes it is given.
    if (state.zip == kMemoryArchiveName)
        return;
    state.archive.reset();
    state.zip = kMemoryArchiveName;
    state.cached = true;
    state.archive = OpenArchive(data, size);
}

const std::wstring& ResourceLocation::GetResourceZip()
{
    return GetState().zip;
}

bool ResourceLocation::IsCachedResourceZip()
{
    return GetState().cached;
}

const ResourceArchive* ResourceLocation::GetResourceZipHandle()
{
    return GetState().archive.get();
}

void ResourceLocation::SetArchivePreload(bool on)
{
    GetState().preload = on;
}

bool ResourceLocation::IsArchivePreload()
{
    return GetState().preload;
}

std::unique_ptr<ResourceArchive> ResourceLocation::OpenArchiveFile(const std::wstring& path)
{
    if (IsArchivePreload())
        return SevenZipArchive::OpenFile(path);
    return ZipArchive::OpenFile(path);
}

std::unique_ptr<ResourceArchive> ResourceLocation::OpenArchive(const std::uint8_t* data,
                                                               std::size_t size)
{
    if (!data || size == 0)
        return nullptr;
    std::vector<std::uint8_t> bytes(data, data + size);
    if (IsArchivePreload())
        return SevenZipArchive::Open(bytes);
    return ZipArchive::Open(std::move(bytes));
}

ResourceLocation::ReadResult ResourceLocation::Read(const std::wstring& name, std::size_t maxBytes,
                                                    std::vector<std::uint8_t>& bytes)
{
    State& state = GetState();
    bytes.clear();
    if (state.zip.empty()) {
        const std::wstring path = state.path + name;
        // A pipe or a device is no file of a skin (and reading one might never end).
        if (!platform::IsRegularFile(path))
            return ReadResult::FileOpenFailed;
        const auto size = platform::FileSize(path);
        if (!size)
            return ReadResult::FileOpenFailed;
        if (*size == 0)
            return ReadResult::Empty;
        if (*size > maxBytes)
            return ReadResult::TooLarge;
        const auto content = platform::ReadFileBytes(path, maxBytes);
        // A read shorter than the size just measured fails; a file exactly maxBytes long passes
        // the size check above.
        if (!content || content->size() < *size)
            return ReadResult::FileReadFailed;
        bytes.assign(content->begin(), content->end());
        return ReadResult::Ok;
    }

    // An archive opened for this read is closed again when it returns.
    std::unique_ptr<ResourceArchive> opened;
    const ResourceArchive* archive = state.archive.get();
    if (!state.cached) {
        opened = OpenArchiveFile(state.path + state.zip);
        archive = opened.get();
    }
    if (!archive)
        return ReadResult::ArchiveOpenFailed;
    ResourceArchive::Entry entry;
    // Any status other than kOk counts as not found, which also covers the 7z reader's kNoArchive
    // for a missing name.
    if (archive->Find(name, entry) != ResourceArchive::kOk)
        return ReadResult::EntryNotFound;
    if (entry.size == 0)
        return ReadResult::Empty;
    if (entry.size > maxBytes)
        return ReadResult::TooLarge;
    bytes.resize(static_cast<std::size_t>(entry.size));
    const std::uint32_t status = archive->Extract(entry.index, bytes.data(), bytes.size());
    // kMoreData means the buffer, sized to the recorded size, filled before the entry ended; those
    // first bytes are kept as a success.
    if (status != ResourceArchive::kOk && status != ResourceArchive::kMoreData) {
        bytes.clear();
        return ReadResult::EntryExtractFailed;
    }
    return ReadResult::Ok;
}

void ResourceLocation::Reset()
{
    // Assigning a fresh state also destroys the held archive, and it clears only the state in use,
    // not the process's own one while a context is current.
    GetState() = State();
}

} // namespace uikit

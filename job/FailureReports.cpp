#include "job/FailureReports.h"

#include "job/TaskTracking.h"
#include "platform/FileSystem.h"
#include "util/HardDiskManager.h"
#include "util/Network.h"
#include "util/WideFormat.h"

#include <algorithm>
#include <cstdarg>

namespace {

constexpr std::size_t kReasonChars = 200;

// Whether the package's location takes a new file: the old one must go, a new one must come.
bool PackageLocationIsWritable(const std::wstring& packagePath)
{
    // The job deletes a failed package on its own worker, maybe at this very moment: a file that
    // is gone either way counts as deleted.
    if (platform::PathExists(packagePath))
        return platform::RemoveFile(packagePath) || !platform::PathExists(packagePath);
    if (!platform::CreateEmptyFile(packagePath))
        return false;
    platform::RemoveFile(packagePath);
    return true;
}

// Formats a reason into the 200-character buffer, cutting what does not fit.
std::wstring Reason(const wchar_t* format, ...)
{
    wchar_t buffer[kReasonChars];
    std::va_list args;
    va_start(args, format);
    const std::size_t length = util::FormatWideV(buffer, kReasonChars, format, args);
    va_end(args);
    return std::wstring(buffer, std::min(length, kReasonChars - 1));
}

} // namespace

void ReportDownloadFailure(int, double value, const std::wstring& text,
                           const std::wstring& packagePath)
{
    const std::uint32_t net = Utils::CheckNetwork();
    const bool writable = PackageLocationIsWritable(packagePath);
    Utils::HardDiskManager disk;
    double freeGiB = 0.0;
    if (disk.CheckFreeSpace(platform::NearestExistingAncestor(platform::FolderOf(packagePath))))
        freeGiB = static_cast<double>(disk.m_FreeBytesForCaller) / 1073741824.0;
    const std::wstring reason = Reason(
        L"1.code=%ld；2.msg=%ls；3.缓存磁盘容量=%.2fG；4.缓存读写权限=%ls；5.服务器连接状态code=%d",
        static_cast<long>(value), text.c_str(), freeGiB, writable ? L"可读" : L"无权限",
        static_cast<int>(net));
    TrackTask(L"下载失败原因", 0.0f, reason, kInstallerTaskOptions);
}

void ReportInstallFailure(int, double value, const std::wstring& text)
{
    const std::wstring reason =
        Reason(L":1.code=%ld；2.msg=%ls", static_cast<long>(value), text.c_str());
    TrackTask(L"安装失败原因", 0.0f, reason, kInstallerTaskOptions);
}

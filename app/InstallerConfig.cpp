/*
 * Builds the installer's settings in layers: build defaults in the constructor, then the INI file
 * beside the executable, then command-line switches through ApplyCommandLine, which the caller
 * invokes separately. The service bases are read before the download address because its default
 * is built on RedirectBase. Every download and mirror address passes through ResolveRoute, so
 * "${ROUTE}" is replaced by the route for the running platform's version name. Numbers in text go
 * through helpers that turn bad input into nothing or 0 rather than exceptions.
 */
#include "app/InstallerConfig.h"

#include "BuildDefaults.h"
#include "platform/FileSystem.h"
#include "platform/ProfileIni.h"
#include "util/OsVersion.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

InstallerConfig g_InstallerConfig;

namespace {

constexpr const wchar_t* kSection = L"Install";
// Buffer size in characters for each single value read from the file; the mirror list uses its own
// larger one.
constexpr std::size_t kBufferChars = 260;
constexpr const wchar_t* kDownloadPath = L"/redirect/ver1/Pelinora/${ROUTE}/1.0/installer/123456";
constexpr const wchar_t* kHelpPath = L"/redirect/ver1/Pelinora/help/1.0/installer/123456";
constexpr const wchar_t* kTermsPath = L"/redirect/ver1/Pelinora/terms/1.0/installer/123456";

// A base address written with a trailing "/" would double the separator of every path.
std::wstring WithoutTrailingSlash(std::wstring base)
{
    if (!base.empty() && base.back() == L'/')
        base.pop_back();
    return base;
}

// The number at the start of the text as the standard library's stod reads it, or nothing
// when there is none, it is out of range, or it is not finite ("nan", "inf"): a progress share
// must be a real number.
std::optional<double> ParseDouble(const std::wstring& text)
{
    try {
        // "0.5x" gives 0.5 and "x" throws; invalid_argument and out_of_range both derive from
        // logic_error, so one handler takes either.
        const double value = std::stod(text);
        if (std::isfinite(value))
            return value;
    } catch (const std::logic_error&) {
        // invalid_argument or out_of_range: no usable number
    }
    return std::nullopt;
}

int ParseInt(const std::wstring& text)
{
    try {
        // "-downloadtype=abc" thus sets DownloadType to 0, and "7z" sets it to 7.
        return std::stoi(text);
    } catch (const std::logic_error&) {
        return 0; // not a number, or out of range
    }
}

} // namespace

InstallerConfig::InstallerConfig()
    : InstallerConfig(platform::ExecutablePath())
{
}

// The bases come from build defaults first, and DownloadUrl is resolved from them before LoadFile,
// so a missing file still leaves a usable address.
InstallerConfig::InstallerConfig(std::wstring executablePath)
    : PackageSigningKey(build_defaults::kPackageSigningKey)
    , RedirectBase(build_defaults::kRedirectBase)
    , ThemeServiceBase(build_defaults::kThemeServiceBase)
    , CollectorBase(build_defaults::kCollectorBase)
    , LocationServiceBase(build_defaults::kLocationServiceBase)
    , m_ExecutablePath(std::move(executablePath))
{
    DownloadUrl = ResolveRoute(DownloadUrlTemplate());
    LoadFile();
}

void InstallerConfig::LoadFile()
{
    // ExeName and ConfigPath are set even when the file is absent; ConfigPath is the executable's
    // folder plus kConfigFileName.
    ExeName = platform::FileNameOf(m_ExecutablePath);
    ConfigPath = platform::FolderOf(m_ExecutablePath) + platform::kPathSeparator + kConfigFileName;

    if (platform::PathExists(ConfigPath)) {
        // The bases and OfflinePackage pass their current value as the default, so a missing key
        // keeps the built-in one; the other keys default to the literals given here.
        auto text = [this](const wchar_t* key, const std::wstring& missing) {
            return platform::GetProfileString(ConfigPath, kSection, key, missing, kBufferChars);
        };
        // The service bases come first: the download address's default is built on one.
        RedirectBase = WithoutTrailingSlash(text(L"RedirectBase", RedirectBase));
        ThemeServiceBase = WithoutTrailingSlash(text(L"ThemeServiceBase", ThemeServiceBase));
        CollectorBase = WithoutTrailingSlash(text(L"CollectorBase", CollectorBase));
        LocationServiceBase =
            WithoutTrailingSlash(text(L"LocationServiceBase", LocationServiceBase));

        // SetDownloadUrl resolves the route, so both a value from the file and the rebuilt
        // template get "${ROUTE}" replaced.
        SetDownloadUrl(text(L"DownloadUrl", DownloadUrlTemplate()));
        DownloadType = platform::GetProfileInt(ConfigPath, kSection, L"DownloadType", 1);
        // Only the exact text "true" turns the check on; "True" or "1" turns it off. With the key
        // absent it reads "true", whereas with no file at all the member's default false stays.
        IsCheckNet = text(L"IsCheckNet", L"true") == L"true";
        IsEnableAppAnalytics = text(L"IsEnableAppAnalytics", L"true") == L"true";
        DlAppNameSuffix = text(L"DlAppNameSuffix", L".downloader");
        m_DlAppVersion = text(L"m_DlAppVersion", L"");
        // A value with no leading number becomes 0.0, not the 0.7 default; "0.5" gives 0.5.
        DownloadScale = ParseDouble(text(L"DownloadScale", L"0.7")).value_or(0.0);
        InstCmd = text(L"InstCmd", L"");
        StallTimeout =
            platform::GetProfileInt(ConfigPath, kSection, L"StallTimeout", kDefaultStallTimeout);
        // Zero or negative values fall back to kDefaultStallTimeout, so "StallTimeout=0" means 60
        // seconds.
        if (StallTimeout < 1)
            StallTimeout = kDefaultStallTimeout;
        CaFile = text(L"CaFile", L"");
        OfflinePackage = text(L"OfflinePackage", OfflinePackage);
        // A list of addresses is longer than the other values.
        constexpr std::size_t kMirrorListChars = 8192;
        // Read with its own 8192-character buffer and split by SetDownloadMirrors.
        SetDownloadMirrors(platform::GetProfileString(ConfigPath, kSection, L"DownloadMirrors", L"",
                                                      kMirrorListChars));
        PackageSha256 = text(L"PackageSha256", L"");
    }

    // Set after the file and regardless of it, so no key can change the product name or version.
    ProductName = L"Pelinora";
    ProductVersion = L"1.7.20";
}

void InstallerConfig::ApplyCommandLine()
{
    ApplyCommandLine(ParseCommandLine());
}

// Only switches that are present change anything, each overriding the file's value; keys are
// matched exactly, so "-DownloadUrl" is not "-downloadurl".
void InstallerConfig::ApplyCommandLine(const CommandLineMap& switches)
{
    auto value = [&switches](const wchar_t* key) -> const std::wstring* {
        const auto found = switches.find(key);
        return found == switches.end() ? nullptr : &found->second;
    };
    if (const auto* url = value(L"-downloadurl"))
        SetDownloadUrl(*url);
    if (const auto* type = value(L"-downloadtype"))
        DownloadType = ParseInt(*type);
    if (const auto* scale = value(L"-downloadscale")) {
        // A value that is not a number keeps the share already configured.
        if (const auto parsed = ParseDouble(*scale))
            DownloadScale = *parsed;
    }
    // As in the file, only "true" counts; a bare "-ischecknet" has an empty value and turns the
    // check off.
    if (const auto* checkNet = value(L"-ischecknet"))
        IsCheckNet = *checkNet == L"true";
    if (const auto* analytics = value(L"-isenableappanalytics"))
        IsEnableAppAnalytics = *analytics == L"true";
    if (const auto* suffix = value(L"-dlappnamesuffix"))
        DlAppNameSuffix = *suffix;
    if (const auto* version = value(L"-dlappversion"))
        m_DlAppVersion = *version;
    if (const auto* command = value(L"-instcmd"))
        InstCmd = *command;
    if (const auto* digest = value(L"-packagesha256"))
        PackageSha256 = *digest;
    // A bare "-package" or "-package=" leaves PackageSwitch as it was; a given path is made
    // absolute through platform::AbsolutePath at this moment.
    if (const auto* package = value(L"-package"); package != nullptr && !package->empty())
        PackageSwitch = platform::AbsolutePath(*package);
}

// A -package path is returned even when the file is missing. A configured name is used only when
// it is a plain name whose file exists beside the executable and is not a folder: "sub\pkg.bin" or
// ".." give empty, and "pkg.bin" gives the executable's folder plus "pkg.bin" when that file is
// there.
std::wstring InstallerConfig::OfflinePackagePath() const
{
    if (!PackageSwitch.empty())
        return PackageSwitch; // named by the user: a missing file is a failed "download"
    // Only a plain name: the file lies beside the installer, nowhere else.
    if (OfflinePackage.empty() ||
        std::any_of(OfflinePackage.begin(), OfflinePackage.end(), platform::IsPathSeparator) ||
        OfflinePackage == L"." || OfflinePackage == L"..")
        return {};
    const std::wstring beside =
        platform::FolderOf(m_ExecutablePath) + platform::kPathSeparator + OfflinePackage;
    return platform::PathExists(beside) && !platform::IsDirectory(beside) ? beside : std::wstring();
}

void InstallerConfig::SetDownloadUrl(const std::wstring& url)
{
    DownloadUrl = ResolveRoute(url);
}

// Entries are trimmed of blanks and tabs and route-resolved: "a; ;b;" yields "a" and "b".
void InstallerConfig::SetDownloadMirrors(const std::wstring& list)
{
    DownloadMirrors.clear();
    std::size_t start = 0;
    // "<=" lets the piece after the last ";" (or the whole list when it has none) be taken; for ""
    // the single empty piece is skipped and start becomes 1, ending the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(L';', start);
        if (end == std::wstring::npos)
            end = list.size();
        std::wstring url = list.substr(start, end - start);
        const auto first = url.find_first_not_of(L" \t");
        const auto last = url.find_last_not_of(L" \t");
        if (first != std::wstring::npos)
            DownloadMirrors.push_back(ResolveRoute(url.substr(first, last - first + 1)));
        start = end + 1;
    }
}

std::wstring InstallerConfig::DownloadUrlTemplate() const
{
    // A base read from the file has had one trailing slash removed, so joining it with the path's
    // leading "/" gives a single separator.
    return RedirectBase + kDownloadPath;
}

std::wstring InstallerConfig::HelpUrl() const
{
    return RedirectBase + kHelpPath;
}

std::wstring InstallerConfig::TermsUrl() const
{
    return RedirectBase + kTermsPath;
}

// The OS version is queried only when the placeholder occurs; plain addresses come back unchanged.
std::wstring ResolveRoute(const std::wstring& text)
{
    if (text.find(kRoutePlaceholder) == std::wstring::npos)
        return text;
    std::wstring platformName;
    std::wstring versionName;
    GetOsVersionName(platformName, versionName);
    return ResolveRoute(text, versionName);
}

std::wstring ResolveRoute(const std::wstring& text, const std::wstring& versionName)
{
    const std::wstring placeholder = kRoutePlaceholder;
    // Any version name containing "XP" selects the xp route: "Windows XP" gives
    // "download_silent_xp", and any other name gives "download_silent".
    const std::wstring route =
        versionName.find(L"XP") != std::wstring::npos ? L"download_silent_xp" : L"download_silent";
    std::wstring result = text;
    // Each search starts from the beginning again; the route never contains the placeholder, so
    // every replacement removes one and this ends.
    for (std::size_t at = result.find(placeholder); at != std::wstring::npos;
         at = result.find(placeholder))
        result.replace(at, placeholder.size(), route);
    return result;
}

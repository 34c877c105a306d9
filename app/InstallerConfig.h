#pragma once

#include "app/CommandLine.h"

#include <string>
#include <vector>

// The installer's settings: built-in values, then the configuration file beside the
// executable, then the command line. Filled on the main thread before any worker starts and
// read-only afterwards.
class InstallerConfig {
public:
    // Reads the file beside the running executable.
    InstallerConfig();
    // Reads the file beside `executablePath` instead.
    explicit InstallerConfig(std::wstring executablePath);

    void LoadFile();
    void ApplyCommandLine();
    void ApplyCommandLine(const CommandLineMap& switches);
    void SetDownloadUrl(const std::wstring& url);
    // Takes "url;url;..." (blanks around each ignored, empty entries skipped).
    void SetDownloadMirrors(const std::wstring& list);

    // The download address with the route placeholder, for the current redirect base.
    std::wstring DownloadUrlTemplate() const;
    std::wstring HelpUrl() const;
    std::wstring TermsUrl() const;
    // The package to take instead of downloading one: -package=PATH, else the file named
    // OfflinePackage (default PelinoraPackage.bin) beside the installer when there is one; empty
    // for a download.
    std::wstring OfflinePackagePath() const;

    std::wstring ProductName = L"Pelinora";
    std::wstring ProductVersion = L"1.7.20";
    std::wstring ExeName = L"NULL";
    std::wstring DlAppNameSuffix = L".downloader";
    std::wstring m_DlAppVersion;
    std::wstring InstCmd;
    std::wstring DownloadUrl;
    int DownloadType = 1;
    bool IsCheckNet = false;
    bool IsEnableAppAnalytics = true;
    double DownloadScale = 0.7;

    // Seconds without progress after which a package transfer attempt has failed.
    int StallTimeout = kDefaultStallTimeout;
    // A bundle of certificate authorities trusted besides the system's, for private deployments.
    std::wstring CaFile;
    static constexpr int kDefaultStallTimeout = 60;
    // Further addresses of the package (DownloadMirrors, separated by ";"), routes resolved.
    std::vector<std::wstring> DownloadMirrors;
    // The package's SHA-256 in hexadecimal (PackageSha256, -packagesha256); empty: none.
    std::wstring PackageSha256;
    // The Ed25519 key (hex) a package must be signed with; empty: no signature needed.
    std::string PackageSigningKey;
    // The offline package's name beside the installer, and the one -package named.
    std::wstring OfflinePackage = L"PelinoraPackage.bin";
    std::wstring PackageSwitch;

    // Service bases: scheme, host and optional port ("http://127.0.0.1:8080").
    std::wstring RedirectBase;
    std::wstring ThemeServiceBase;
    std::wstring CollectorBase;
    std::wstring LocationServiceBase;

    std::wstring ConfigPath; // the configuration file, whether or not it exists

private:
    std::wstring m_ExecutablePath;
};

inline constexpr const wchar_t* kConfigFileName = L"ValkoInstallerConfig.ini";
inline constexpr const wchar_t* kRoutePlaceholder = L"${ROUTE}";

// Replaces every "${ROUTE}" by the route for this platform's version name.
std::wstring ResolveRoute(const std::wstring& text);
std::wstring ResolveRoute(const std::wstring& text, const std::wstring& versionName);

// The one process-wide configuration, built during static initialisation.
extern InstallerConfig g_InstallerConfig;

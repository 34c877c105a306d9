/*
 * Copies the configuration's download address, progress share, job options and trust settings into
 * the settings an InstallSession takes; the offline package path and kept-downloads folder are
 * looked up at the moment of the call.
 */
#include "app/InstallSettings.h"

#include "download/KeptDownloads.h"
#include "download/PackageDigest.h"

InstallSession::Settings InstallSettingsOf(const InstallerConfig& config)
{
    InstallSession::Settings settings;
    settings.downloadUrl = config.DownloadUrl;
    settings.downloadScale = config.DownloadScale;
    CDownloadInstaller::Options& options = settings.job;
    options.downloadType = config.DownloadType;
    options.stallSeconds = config.StallTimeout;
    options.installCommand = config.InstCmd;
    options.offlinePackage = config.OfflinePackagePath();
    options.trust.mirrors = config.DownloadMirrors;
    // An empty hash leaves both the digest and digestMalformed unset; a non-empty one that
    // ParseHex rejects sets digestMalformed.
    if (!config.PackageSha256.empty()) {
        options.trust.digest = package_digest::ParseHex(config.PackageSha256);
        options.trust.digestMalformed = !options.trust.digest;
    }
    options.trust.signatureKey = config.PackageSigningKey;
    options.trust.keptFolder = kept_downloads::Folder();
    return settings;
}

#include "job/ProgressFormula.h"

#include "util/StatusCallback.h"

#include <algorithm>
#include <cmath>

namespace {

// A package may announce any number: the bar shows 0 to 100 per cent, and nothing outside the
// int range is ever converted.
int ClampedPercent(double percent)
{
    if (std::isnan(percent))
        return 0;
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

} // namespace

int ProgressFormula::Percent(int code, double value)
{
    switch (code) {
    case report::kDownloadProgress:
        m_Percent = ClampedPercent(value * m_DownloadScale * 100.0);
        break;
    case report::kInstallProgress:
        m_InstallFraction = std::max(std::min(m_InstallFraction + 0.15, 0.95), value);
        m_Percent =
            ClampedPercent(((1.0 - m_DownloadScale) * m_InstallFraction + m_DownloadScale) * 100.0);
        break;
    case report::kInstalled:
        m_Percent = 100;
        break;
    default:
        break;
    }
    return m_Percent;
}

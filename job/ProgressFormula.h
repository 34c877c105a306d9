#pragma once

// The overall percentage the installer shows for a report, smoothing installation progress:
// downloads fill DownloadScale of the bar, the installation the rest. Always 0 to 100.
class ProgressFormula {
public:
    explicit ProgressFormula(double downloadScale)
        : m_DownloadScale(downloadScale)
    {
    }
    int Percent(int code, double value);

private:
    double m_DownloadScale;
    double m_InstallFraction = 0.0;
    int m_Percent = 0;
};

#pragma once

#include <functional>
#include <set>
#include <string>

// Files and their access lists as the Windows tests look at them, and links made as the system
// at hand allows: Wine, whose file system is the host's, has no junctions or symbolic links of
// its own, but shows the host's symbolic links as reparse points.
namespace test {

// The current user's security identifier as text ("S-1-5-21-...").
std::wstring UserSidText();

// Gives `path` the access list of an SDDL text ("D:P(A;;FA;;;WD)"), "$USER" standing for the
// current user.
bool SetAccess(const std::wstring& path, std::wstring sddl);

// The parts `what` (SECURITY_INFORMATION bits) of the security of `path` as SDDL text, the
// current user written "$USER".
std::wstring AccessOf(const std::wstring& path, unsigned long what);

// The accounts that the allowing entries of an SDDL text name ("$USER", "SY", "WD"...).
std::set<std::wstring> AllowedAccounts(const std::wstring& sddl);

bool IsReparsePoint(const std::wstring& path);

// A link at `link` to the folder (a junction) or file (a symbolic link) `target`, removed with
// the object, and only it, not what it leads to. IsMade is false where the system lets this
// user make no such link (a file's link on Windows without the developer mode).
class Link {
public:
    Link(std::wstring link, const std::wstring& target);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool IsMade() const { return IsReparsePoint(m_Link); }

private:
    std::wstring m_Link;
};

} // namespace test

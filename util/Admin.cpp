/*
 * Both checks pass straight through to the platform's own privilege queries.
 */
#include "util/Admin.h"

#include "platform/SystemInfo.h"

bool IsUserAdmin()
{
    return platform::IsProcessElevated();
}

bool IsConsoleUserAdmin()
{
    return platform::IsConsoleUserAdministrator();
}

/*
 * The whole program's work and its exit code come from InstallerMain.
 */
#include "app/Launch.h"

int main()
{
    return InstallerMain();
}

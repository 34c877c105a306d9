#include "platform/Accessibility.h"

// FIXME: Windows' readers speak UI Automation, which the toolkit does not serve yet: until it
// does, the windows register and report as elsewhere and nobody is listening.
namespace platform {

void SetAccessibleProvider(WindowHandle /*window*/, AccessibleProvider* /*provider*/) {}

bool IsAccessibilityActive()
{
    return false;
}

void NotifyAccessible(WindowHandle /*window*/, AccessibleProvider::Key /*key*/,
                      AccessibleChange /*change*/)
{
}

} // namespace platform

#include "platform/Accessibility.h"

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

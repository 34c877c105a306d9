#include "uikit/core/UiContext.h"

namespace uikit {

namespace {

UiContext* g_Current = nullptr;

} // namespace

UiContext::UiContext()
    : m_Previous(g_Current)
{
    g_Current = this;
    ResourceLocation::UseState(&location);
}

UiContext::~UiContext()
{
    g_Current = m_Previous;
    ResourceLocation::UseState(m_Previous ? &m_Previous->location : nullptr);
}

UiContext& UiContext::Current()
{
    if (g_Current)
        return *g_Current;
    // The process's own, for code that runs before (or without) a context of the application's.
    static UiContext* processContext = new UiContext; // lives to the end of the process
    return *processContext;
}

} // namespace uikit
